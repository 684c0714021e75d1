// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// `tessimar info FILE [--json]`: what a PCM WAV file says about itself (any writer's file):
// the format, the length in frames and seconds, the INFO texts, each cue with its time and
// label, the loops, and the reproducing command of a described Tessimar file. The texts and the
// file name are shown as TerminalText shows them (escape sequences and bytes that are not UTF-8
// as visible escapes); --json gives them as JsonString does (always valid UTF-8).

namespace tessimar::cli {

// argv[0] is "info". Exit status: 0 shown; 1 the file cannot be read or is damaged (one line on
// standard error naming the file and what is wrong); 2 bad usage.
int RunInfo(int argc, char** argv);

}  // namespace tessimar::cli
