// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A signal rendered whole for the tests: its bytes as the source made them and the events it
// passed, in pieces as the caller chooses (the way a file writer or a device would pull it).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "synth/Generator.h"
#include "synth/SignalEvent.h"
#include "synth/SignalSource.h"

namespace tessimar::testing {

struct RenderedSignal {
  std::vector<unsigned char> bytes;
  std::vector<SignalEvent> events;
  int32_t bytesPerFrame = 4;

  int64_t frames() const { return static_cast<int64_t>(bytes.size()) / bytesPerFrame; }
  // The 16-bit values, left first (a 16-bit signal).
  std::vector<int16_t> Samples() const {
    std::vector<int16_t> values(bytes.size() / 2);
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 2);
    return values;
  }
  std::vector<SignalEvent> EventsOf(SignalEvent::Kind kind) const {
    std::vector<SignalEvent> found;
    for (const SignalEvent& e : events) {
      if (e.kind == kind) found.push_back(e);
    }
    return found;
  }
};

class CollectedEvents final : public SignalEventSink {
 public:
  explicit CollectedEvents(std::vector<SignalEvent>& events) : events_(events) {}
  void Note(const SignalEvent& e) override { events_.push_back(e); }

 private:
  std::vector<SignalEvent>& events_;
};

// Up to frames frames of source (fewer when it ends), asking for at most chunk frames at a time
// (0: as many as are left).
inline RenderedSignal RenderFrom(SignalSource& source, int64_t frames, int64_t chunk = 0) {
  RenderedSignal r;
  r.bytesPerFrame = source.bytesPerFrame();
  CollectedEvents events(r.events);
  std::vector<unsigned char> room;
  while (frames > 0) {
    const int64_t want = chunk > 0 ? std::min(chunk, frames) : frames;
    room.resize(static_cast<std::size_t>(want * r.bytesPerFrame) + 8);
    unsigned char* out = room.data();
    const int64_t made = source.Render(want, out, &events);
    if (made <= 0) break;
    r.bytes.insert(r.bytes.end(), out, out + made * r.bytesPerFrame);
    frames -= made;
  }
  return r;
}

// frames frames of g's signal, made with options.
inline RenderedSignal RenderSignal(Generator& g, const SourceOptions& options, int64_t frames,
                                   ManualTuning* manual = nullptr, int64_t chunk = 0) {
  SignalSource source(g, manual, options);
  return RenderFrom(source, frames, chunk);
}

// One pass of g's signal, as Save As writes it.
inline RenderedSignal RenderPass(Generator& g, ManualTuning* manual = nullptr) {
  SourceOptions onePass;
  onePass.onePass = true;
  SignalSource source(g, manual, onePass);
  return RenderFrom(source, std::max<int64_t>(source.endFrame(), 0));
}

}  // namespace tessimar::testing
