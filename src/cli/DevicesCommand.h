#pragma once
// `tessimar devices [--json]`: the output devices, one a line, and the choice of one for
// `tessimar play --device`.
#include <optional>
#include <string>

namespace tessimar::cli {

// argv[0] is "devices". Prints the list on standard output; returns the exit status.
int RunDevices(int argc, char** argv);

// The device id that text (an id or a name from the list; empty: the default) stands for, or
// nullopt after printing "COMMAND: no output device named ..." on standard error.
std::optional<std::string> ChooseOutputDevice(const char* command, const std::string& text);

}  // namespace tessimar::cli
