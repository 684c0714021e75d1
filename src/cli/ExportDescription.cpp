/*
 * Turns the events of an offline run into the cues and loop of a WAV description. Each event
 * becomes one cue, except a block, which is unrolled into the cues of every pass that starts
 * within the file. Nothing is placed at or beyond the end of the file.
 */
#include "cli/ExportDescription.h"

#include <cstdio>
#include <string>

namespace tessimar::cli {

std::string PhaseStepLabel(int32_t degrees) {
  return "phase +" + std::to_string(degrees) + "\u00B0";
}

wavfile::SignalDescription DescribePlayed(const std::vector<output::PlayedEvent>& events,
                                          int64_t frames,
                                          const std::vector<wavfile::Cue>& blockCues) {
  using Kind = output::PlayedEvent::Kind;
  wavfile::SignalDescription d;
  for (const output::PlayedEvent& e : events) {
    if (e.frame >= frames) continue;
    switch (e.kind) {
      case Kind::kStep: d.cues.push_back({e.frame, wavfile::FrequencyLabel(e.hz)}); break;
      case Kind::kMarkerGap: {
        char text[64];
        std::snprintf(text, sizeof text, "marker %.0Lf Hz", e.hz);
        d.cues.push_back({e.frame, text});
        break;
      }
      case Kind::kPhaseStep: d.cues.push_back({e.frame, PhaseStepLabel(e.degrees)}); break;
      case Kind::kRestart: d.cues.push_back({e.frame, "restart " + std::to_string(e.count)}); break;
      case Kind::kBlock: {
        if (e.blockFrames <= 0) break;
        int32_t pass = 1;
        // With blocks of 1000 frames from 0 in a file of 2500, passes start at 0, 1000 and 2000.
        for (int64_t start = e.frame; start < frames; start += e.blockFrames, ++pass) {
          for (const wavfile::Cue& cue : blockCues) {
            // Stopping at the first cue past the end relies on blockCues being in frame order.
            if (start + cue.frame >= frames) break;
            std::string label = cue.label;
            if (pass > 1 && cue.frame == 0 && label == "block start") {
              label = "block " + std::to_string(pass);
            }
            d.cues.push_back({start + cue.frame, std::move(label)});
          }
        }
        if (e.frame + e.blockFrames <= frames) {
          // The loop's end is its last frame, inclusive: 0 to 999 for a block of 1000.
          d.loop = wavfile::LoopRange{e.frame, e.frame + e.blockFrames - 1};
        }
        break;
      }
    }
  }
  return d;
}

}  // namespace tessimar::cli
