// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// `tessimar play [options]`: plays the signal the options describe on the default sound
// output, through the same output run as the window.

namespace tessimar::cli {

// argv[0] is "play". Runs until the run ends by itself ("Slow"), until --seconds S of audio
// have played, or until Ctrl-C. Exit status: 0 ended as asked, 1 the device could not be
// opened or failed while playing (the reason on standard error), 2 bad usage, 130 Ctrl-C
// (143 on SIGTERM).
int RunPlay(int argc, char** argv);

}  // namespace tessimar::cli
