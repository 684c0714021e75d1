#include "cli/UsageError.h"

#include <cstdio>
#include <string>

namespace tessimar::cli {

int UsageError(std::string_view command, std::string_view message) {
  std::string line(command);
  line += ": ";
  for (char c : message) {
    if (c == '\n') {
      line += "; ";
    } else if (c != '\r') {
      line += c;
    }
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == ';')) line.pop_back();
  std::fprintf(stderr, "%s (try --help)\n", line.c_str());
  return kExitUsage;
}

}  // namespace tessimar::cli
