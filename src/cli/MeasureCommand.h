// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// `tessimar measure [signal options] [--input ID] [--device ID] [--recording FILE.wav] [--json]
// [-o FILE.png] [--channel N] [--a-weighting] [--calibration V]`: plays the signal once on an
// output while recording an input, finds the delay between them from the signal itself, and
// reads the recording as `tessimar analyse` does.

namespace tessimar::cli {

// argv[0] is "measure". Exit status: 0 read, 1 the take or its reading was refused (the reason
// on standard error), 2 bad usage, 128 + the signal after Ctrl-C or SIGTERM.
int RunMeasure(int argc, char** argv);

}  // namespace tessimar::cli
