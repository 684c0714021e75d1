// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// `tessimar analyse RECORDED.wav [--reference FILE] [--channel N] [--a-weighting] [--json]`: reads
// a recording of a Tessimar signal. What was played comes from a described file
// (`tessimar export --describe`, the signal or its inverse filter) given as --reference, else from
// the recording's own description: its reproducing command is parsed and started as export
// starts it, so the analysis knows the sweep's shape and level or the tone's frequency exactly.
// The figures come from src/analyse: the synchronized sweep's response, harmonics, impulse and
// delay; a steady tone's ("No sweep", harmonics) level, frequency, THD, THD+N and harmonics; a
// channel left silent: its noise, and the crosstalk of a steady tone on the other channel.

#include <string>

namespace tessimar::cli {

// argv[0] is "analyse". Exit status: 0 read and reported; 1 no figure can be read (the files
// unreadable, no description, a signal not analysed, the recording silent, clipped, too short, at
// another rate, or not of the reference's signal: one line on standard error, nothing on
// standard output); 2 bad usage.
int RunAnalyse(int argc, char** argv);

// As RunAnalyse, with the recording and its reference named shownAs on the picture (-o):
// `tessimar measure` reads its take from a private file that is gone once it has finished.
int RunAnalyseShownAs(int argc, char** argv, const std::string& shownAs);

}  // namespace tessimar::cli
