// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Standard input as a file: `tessimar info -` (and any command that reads a WAV file) reads its
// chunks by seeking, which a pipe cannot do, so the input is first copied whole into a temporary
// file of its own.
#include <string>

namespace tessimar::cli {

// Most bytes taken from standard input: the largest WAV file (32-bit RIFF sizes) and its header.
inline constexpr long long kMaxStandardInputBytes = (1LL << 32) + 8;

class StandardInputFile {
 public:
  StandardInputFile() = default;
  StandardInputFile(const StandardInputFile&) = delete;
  StandardInputFile& operator=(const StandardInputFile&) = delete;
  ~StandardInputFile();  // removes the copy

  // Copies standard input to its end into a new file in TMPDIR (else /tmp). "" when done, else
  // the problem in words ("standard input is a terminal: ...", a read or write error, more
  // than kMaxStandardInputBytes).
  std::string Copy();

  // The copy's path; empty before a successful Copy.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace tessimar::cli
