// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavfile/SignalDescription.h"

#include <algorithm>
#include <cstdio>

#include "synth/SampleFormat.h"

namespace tessimar::wavfile {
namespace {

// Shifts out the lowest byte first, whatever the host's byte order: 44100 (0xAC44) becomes 44 AC
// 00 00.
void AppendLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Clamps before the cast, which alone would wrap: 2^32 would turn into 0 instead of 0xFFFFFFFF.
// Negative positions become 0.
uint32_t Clip32(int64_t v) {
  return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, int64_t{0xFFFFFFFF}));
}

}  // namespace

// Numbers the cues by their place in the list, exactly as AdtlListBody does; the ids are all that
// ties a label to its point, so both must walk the same list in the same order.
std::string CueChunkBody(const SignalDescription& d) {
  std::string body;
  body.reserve(4 + 24 * d.cues.size());
  AppendLe32(body, static_cast<uint32_t>(d.cues.size()));
  uint32_t id = 1;
  for (const Cue& cue : d.cues) {
    AppendLe32(body, id++);
    AppendLe32(body, Clip32(cue.frame));  // position in play order
    body += "data";
    AppendLe32(body, 0);  // chunk start: the only data chunk
    AppendLe32(body, 0);  // block start: uncompressed PCM
    AppendLe32(body, Clip32(cue.frame));
  }
  return body;
}

std::string AdtlListBody(const SignalDescription& d) {
  std::string body = "adtl";
  uint32_t id = 1;
  for (const Cue& cue : d.cues) {
    // Counts the id, the label's bytes and its zero byte, but not the pad byte added below:
    // "500.000 Hz" gives 4 + 10 + 1 = 15, then one pad byte follows; "impulse 1" gives 14 and
    // needs none.
    const std::size_t size = 4 + cue.label.size() + 1;
    body += "labl";
    AppendLe32(body, static_cast<uint32_t>(size));
    AppendLe32(body, id++);
    body += cue.label;
    body.push_back('\0');
    if ((size & 1) != 0) body.push_back('\0');
  }
  return body;
}

std::string SmplChunkBody(const LoopRange& loop, int32_t sampleRate) {
  // A rate of zero or less falls back to kSampleRate, which also keeps the division below from
  // dividing by zero.
  const int32_t rate = sampleRate > 0 ? sampleRate : kSampleRate;
  std::string body;
  AppendLe32(body, 0);                                         // manufacturer
  AppendLe32(body, 0);                                         // product
  // Integer division drops the fraction: 48000 Hz gives 20833.
  AppendLe32(body, static_cast<uint32_t>(1000000000 / rate));  // ns per frame
  AppendLe32(body, 60);                                        // MIDI unity note: middle C
  AppendLe32(body, 0);                                         // pitch fraction
  AppendLe32(body, 0);                                         // SMPTE format: none
  AppendLe32(body, 0);                                         // SMPTE offset
  AppendLe32(body, 1);                                         // loops
  AppendLe32(body, 0);                                         // sampler data bytes
  AppendLe32(body, 0);                                         // loop id
  AppendLe32(body, 0);                                         // forward
  AppendLe32(body, Clip32(loop.startFrame));
  AppendLe32(body, Clip32(loop.endFrame));
  AppendLe32(body, 0);  // fraction
  AppendLe32(body, 0);  // play count: forever
  return body;
}

std::string FrequencyLabel(long double hz) {
  char text[64] = {};
  const int n = std::snprintf(text, sizeof text, "%.3Lf Hz", hz);
  if (n < 0) return " Hz";
  // snprintf returns the length the whole text would have had, so a cut text reports more than the
  // buffer holds; the limit of 63 keeps the copy inside it.
  return std::string(text, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1));
}

}  // namespace tessimar::wavfile
