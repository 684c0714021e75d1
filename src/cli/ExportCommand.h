// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// `tessimar export FILE [options]`: writes the signal the options describe to a WAV file.

namespace tessimar::cli {

// argv[0] is "export". Exit status: 0 written, 1 the file could not be written (the reason on
// standard error), 2 bad usage (one line naming the option).
int RunExport(int argc, char** argv);

}  // namespace tessimar::cli
