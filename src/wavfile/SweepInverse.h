// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The inverse filter of a continuous sweep (synth/SweepSignal.h) as a stereo WAV file in the
// sweep's own format and rate, both channels alike: `tessimar export --inverse`. Written through
// the same temporary-file guard as every export (WriteWaveFile), so an existing file is replaced
// whole or not at all. Samples are the filter's values on the format's grid without dither
// (16-bit: round(h x 32767), 24-bit: round(h x 8388607), float: h); the largest |h| is at most 1.
#include <filesystem>
#include <string>

#include "wavfile/WavExport.h"

namespace tessimar {
struct Selection;
}  // namespace tessimar

namespace tessimar::wavfile {

// Writes the inverse filter of the selection's sweep (kSyncSweep or kLinearSweep) to target.
// describedComment, when not nullptr, goes into the file's ICMT, followed by the filter's gain
// and delay: "; inverse filter: pass-band gain G at full scale, impulse at frame D".
ExportResult ExportSweepInverse(const Selection& s, const std::filesystem::path& target,
                                ExportProgress* progress,
                                const std::string* describedComment = nullptr);

// "pass-band gain 1.23e+09 at full scale, impulse at frame 440999": what the inverse filter of
// the selection's sweep gives.
std::string InverseFilterText(const Selection& s);

}  // namespace tessimar::wavfile
