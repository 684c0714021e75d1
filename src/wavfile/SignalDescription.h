// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a described WAV file says about its own signal, beyond the samples: cue points with
// labels (where each step, marker gap, impulse, restart or phase step begins), at most one
// forward loop over a block that repeats without a gap, and the comment (the command line that
// reproduces the samples).
//
// Written after the data chunk, each chunk padded to an even size:
//   "cue " 4+24n  <count> then per cue: id, position, "data", 0, 0, sample offset
//   "LIST" "adtl" then per cue: "labl" <id> <label\0>
//   "smpl" 60     manufacturer 0, product 0, sample period 10^9 div rate ns (22675 at 44100 Hz,
//                 10416 at 96000 Hz), unity note 60, pitch 0,
//                 SMPTE 0 0, 1 loop, sampler data 0; loop: id 0, type 0 (forward), start, end
//                 (the loop's last frame, inclusive), fraction 0, play count 0 (forever)
//   "ICMT" in the LIST/INFO, after "ISFT": the comment with its zero byte.
// Positions are frames at the file's rate from the start of the data chunk (0 .. 2^32 - 1). Cue ids
// run from 1 in the order of the list; an empty list writes no "cue " and no "adtl".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessimar::wavfile {

struct Cue {
  int64_t frame = 0;  // first frame of what the label names
  std::string label;  // e.g. "1000.000 Hz", "marker 2052 Hz", "impulse 1", "phase +45°"
};

struct LoopRange {
  int64_t startFrame = 0;  // first frame of the loop
  int64_t endFrame = 0;    // last frame of the loop, inclusive
};

struct SignalDescription {
  std::vector<Cue> cues;          // in order of position
  std::optional<LoopRange> loop;  // one forward loop, played forever
  std::string comment;            // ICMT text; empty writes no ICMT
};

// Bodies of the chunks as written (without the 8-byte chunk header). Cue, label and loop
// positions beyond 32 bits are clipped to 0xFFFFFFFF, which never happens within a RIFF file.
std::string CueChunkBody(const SignalDescription& d);
// sampleRate (Hz, > 0) gives the sample period.
std::string SmplChunkBody(const LoopRange& loop, int32_t sampleRate);
// "adtl" followed by one "labl" chunk per cue (id, label, zero byte, pad byte when odd).
std::string AdtlListBody(const SignalDescription& d);

// "%.3f Hz" of a frequency, the label of a step.
std::string FrequencyLabel(long double hz);

}  // namespace tessimar::wavfile
