// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The `tessimar export` command line that writes the same samples as a finished set of
// options: every option in its long form, defaults included, so that the line still means the
// same once a default changes. Written into a described file's ICMT and shown by
// `tessimar info`.
//
// Form: tessimar export FILE --speed WORD --range WORD --f1 TEXT --f2 TEXT --sweep WORD
//   --waveform WORD --channels WORD --left-level DB --right-level DB [--left-off] [--right-off]
//   --duration S --steps N --declick|--no-declick --trigger|--no-trigger
//   [--rate HZ --format WORD --oscillator WORD --dither WORD] [--seed N]
//   [--seconds S] [--markers] [--phase-step DEG --phase-period S] [--describe]
// In a format other than the default one the four format options are all given, levels keep
// their hundredths of a dB ("20.25") and --f1/--f2 their thousandths of a hertz ("1000.25"). A file
// written with --describe has it in its own command too.
// Words that need it are quoted for a POSIX shell ('...').
#include <string>
#include <string_view>

namespace tessimar::command {

struct CommandOptions;

// options as a finished command line leaves them (or OptionsForSelection); file is the target
// as given.
std::string ReproducingCommand(const CommandOptions& options, std::string_view file);

// text as one shell word: unchanged when it holds only [A-Za-z0-9_./:=+-@%,], else in single
// quotes with each ' written '\''.
std::string ShellWord(std::string_view text);

}  // namespace tessimar::command
