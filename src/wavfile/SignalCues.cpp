// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavfile/SignalCues.h"

#include <cstdio>

namespace tessimar::wavfile {

std::string PhaseStepLabel(int32_t degrees) {
  return "phase +" + std::to_string(degrees) + "\u00B0";
}

// Walks the events once, in the order they were noted, and never sorts: the cues come out in
// position order only if the events went in that way. The kBlock count is kept in pass for the
// kSweepStart events after it, so a block's own event has to come before its sweep start.
SignalDescription DescribeSignal(const std::vector<SignalEvent>& events, int64_t frames) {
  using Kind = SignalEvent::Kind;
  SignalDescription d;
  int32_t pass = 1;
  for (const SignalEvent& e : events) {
    if (e.frame >= frames) continue;
    switch (e.kind) {
      case Kind::kBlock:
        pass = e.count;
        // The end is inclusive, hence the - 1: a first pass at frame 0 with 57330 frames loops
        // over 0 to 57329. In a file of 57329 frames the block is cut short and no loop is set.
        if (e.count == 1 && e.length > 0 && e.frame + e.length <= frames) {
          d.loop = LoopRange{e.frame, e.frame + e.length - 1};
        }
        break;
      case Kind::kSweepStart:
        d.cues.push_back({e.frame, pass > 1 ? "block " + std::to_string(pass) : "block start"});
        break;
      case Kind::kSweepStep:
      case Kind::kStep: d.cues.push_back({e.frame, FrequencyLabel(e.hz)}); break;
      case Kind::kImpulse: d.cues.push_back({e.frame, "impulse " + std::to_string(e.count)}); break;
      case Kind::kMarkerGap: {
        char text[64];
        std::snprintf(text, sizeof text, "marker %.0Lf Hz", e.hz);
        d.cues.push_back({e.frame, text});
        break;
      }
      case Kind::kPhaseStep: d.cues.push_back({e.frame, PhaseStepLabel(e.degrees)}); break;
      case Kind::kRestart: d.cues.push_back({e.frame, "restart " + std::to_string(e.count)}); break;
      case Kind::kTone: break;
      case Kind::kBlockTone: {
        char text[96];
        // For this kind count carries the bin number and length the block's size in frames.
        std::snprintf(text, sizeof text, "tone %.3Lf Hz, bin %d of %lld", e.hz, e.count,
                      static_cast<long long>(e.length));
        d.cues.push_back({e.frame, text});
        break;
      }
      case Kind::kSweepBegin: d.cues.push_back({e.frame, "sweep " + FrequencyLabel(e.hz)}); break;
      case Kind::kSweepEnd: d.cues.push_back({e.frame, "sweep end " + FrequencyLabel(e.hz)}); break;
    }
  }
  return d;
}

}  // namespace tessimar::wavfile
