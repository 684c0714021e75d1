// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The options `tessimar export` and `tessimar play` share: their words, parsed into the command
// line's values (command/CommandOptions.h), and the messages about them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/CommandOptions.h"

namespace CLI {
class App;
}

namespace tessimar::cli {

using command::CommandOptions;

// Parses a command's own arguments (argv[0] is its name), with the program's help and version
// flags and help layout (HelpFormat.h) in place of any app had. Returns nullopt when the run is to
// go on; otherwise the exit status: 0 after --help or --version (their text printed), kExitUsage
// after a usage error (its one line printed on standard error, naming command).
std::optional<int> ParseArguments(CLI::App& app, int argc, char** argv, std::string_view command);

// Adds the shared options to app (a subcommand), storing into options. Range checks that CLI11
// can make (levels, phase step, period, steps >= 2, enum words) fail the parse with a message
// naming the option.
void AddCommandOptions(CLI::App& app, CommandOptions& options);

// Adds the options only `tessimar play` has (--device) to app.
void AddPlayOptions(CLI::App& app, CommandOptions& options);

// The checks that need several options at once, after a successful parse: --f1/--f2 whole
// numbers (blanks around them dropped), the speed text's code, the level lock outside
// "Independent", --steps against the duration, --duration clamping. Returns an empty string when
// fine, else a one-line usage message naming the option.
std::string FinishCommandOptions(CommandOptions& options);

// Parses a whole option line (shell quoting; no program or subcommand name) with the shared
// options and finishes it as FinishCommandOptions does. Returns "" when fine, else the one-line
// usage message. For callers that need no options of their own.
std::string ParseCommandLine(const std::string& line, CommandOptions& options);

// Parses a subcommand's arguments (argv[0] is the subcommand's name) with the shared options,
// -h/--help, -V/--version and, when file is not nullptr, the required FILE argument, then finishes
// them. Returns nullopt when the run is to go on; otherwise the exit status to return: 0 after
// --help or --version (their text printed on standard output), kExitUsage after a usage error (its
// one line printed on standard error). command names the subcommand in messages ("tessimar
// export").
std::optional<int> ParseSubcommand(const char* command, const char* description, int argc,
                                   char** argv, CommandOptions& options, std::string* file);

// The one-line usage message for a start the plan refused: the option it is about, the problem
// and the value given ("--f1: F1 must be at least 1 Hz (\"0\")"); a steady tone's missing pass
// asks for --seconds.
std::string StartProblemUsage(std::string_view problem, const CommandOptions& options);

// The frequencies the start will sound that lie above half the sample rate, each as one line
// for standard error: the option, its value and the frequency heard instead ("--f1 25000 Hz is
// above 22050 Hz (half the sample rate) and is heard as 19100 Hz"). Only the frequencies the
// speed uses are looked at; texts that are not integers give nothing.
std::vector<std::string> AliasWarnings(const CommandOptions& options);

// The note for standard error when --channels 90 meets a speed whose two channels carry the
// same signal (the fast sweeps, white and pink noise, impulses); nullopt otherwise.
std::optional<std::string> ChannelNote(const CommandOptions& options);

// The note for standard error when a slow sweep does not last the --duration given: a duration
// outside 5..3600 s is clamped, and the steps' whole milliseconds round the length ("--duration
// 10: 180 steps of 55 ms (...) make the sweep 9.898 s long"); nullopt when it lasts as given.
std::optional<std::string> DurationNote(const CommandOptions& options);

// With --calibration, the note for standard error that gives the levels in dBFS, dBu, dBV and
// volts ("levels (RMS): -14.00 dBFS = -10.00 dBu = -12.22 dBV = 0.2449 V"); nullopt without.
std::optional<std::string> LevelNote(const CommandOptions& options);

// One line per warning for standard error: caption, ": ", then the text with each '\r' shown
// as a line break ("\n" followed by two blanks).
std::string FormatWarning(std::string_view caption, std::string_view text);

}  // namespace tessimar::cli
