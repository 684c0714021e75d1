// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/UsageError.h"

#include <cstdio>
#include <string>

#include "synth/Captions.h"

namespace tessimar::cli {

int UsageError(std::string_view command, std::string_view message) {
  // CLI11's messages may run over several lines; a usage error stays on one.
  std::string line = std::string(command) + ": " + ShownLineBreaks(message, "; ");
  while (!line.empty() && (line.back() == ' ' || line.back() == ';')) line.pop_back();
  std::fprintf(stderr, "%s (try --help)\n", line.c_str());
  return kExitUsage;
}

}  // namespace tessimar::cli
