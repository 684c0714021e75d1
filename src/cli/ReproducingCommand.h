#pragma once
// The `tessimar export` command line that writes the same samples as a finished set of
// options: every option in its long form, defaults included, so that the line still means the
// same once a default changes. Written into a described file's ICMT and shown by
// `tessimar info`.
//
// Form: tessimar export FILE --speed WORD --range WORD --f1 TEXT --f2 TEXT --sweep WORD
//   --waveform WORD --channels WORD --left-level DB --right-level DB [--left-off] [--right-off]
//   --duration S --steps N --declick|--no-declick --trigger|--no-trigger [--seed N]
//   [--seconds S] [--markers] [--phase-step DEG --phase-period S] [--describe]
// Words that need it are quoted for a POSIX shell ('...').
#include <string>
#include <string_view>

namespace tessimar::cli {

struct CommandOptions;

// options as FinishCommandOptions left them; file is the target as given.
std::string ReproducingCommand(const CommandOptions& options, std::string_view file);

// text as one shell word: unchanged when it holds only [A-Za-z0-9_./:=+-@%,], else in single
// quotes with each ' written '\''.
std::string ShellWord(std::string_view text);

}  // namespace tessimar::cli
