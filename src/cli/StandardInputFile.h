#pragma once
// Standard input kept whole for a command that reads a WAV file by its path (`tessimar plot -`):
// a pipe can be read once and from its start only, while the WAV reader reads chunks where the
// header places them. Standard input is copied, 1 MiB at a time so the memory taken does not
// grow with it, into a temporary file without a name (O_TMPFILE in $TMPDIR, else /tmp; a named
// file unlinked at once where that is refused), which disappears with the descriptor. path()
// names it through /proc/self/fd, so that every later open reads the same bytes.
#include <string>

namespace tessimar::cli {

class StandardInputFile {
 public:
  StandardInputFile() = default;
  ~StandardInputFile();
  StandardInputFile(const StandardInputFile&) = delete;
  StandardInputFile& operator=(const StandardInputFile&) = delete;

  // Copies all of standard input. Empty on success, else one line saying why not (no room for
  // the copy, a read error).
  std::string ReadAll();
  // "/proc/self/fd/N" once ReadAll succeeded.
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace tessimar::cli
