#pragma once
// The temporary file an export writes before it replaces its target: ".<name>.<6 random
// letters>.tmp" in the target's folder, created exclusively with mode 0666 less the umask.
//
// The guard removes the file (closing it first) when it goes out of scope, on every early return,
// unless Replace() renamed it over the target. While it exists, SIGINT, SIGTERM and SIGHUP unlink
// the file and then end the process with the signal's default action; a signal the process
// ignored stays ignored, and the previous handlers are back when the guard is gone. The handler
// knows one file only: one TemporaryFile at a time in a process (the export makes sure of that).
#include <signal.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace tessimar::wavfile {

class TemporaryFile {
 public:
  // Installs the signal handlers and creates the file; check error() afterwards.
  TemporaryFile(const std::filesystem::path& folder, const std::string& targetName);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // errno of a failed creation, else 0.
  int error() const { return error_; }
  // Open for writing while the file exists and Replace() has not closed it; -1 otherwise.
  int fd() const { return fd_; }

  // fsync, close, then rename over target and (best effort) sync the folder. Returns 0 when the
  // target is replaced, and the file is then kept; else the errno of the first failing step, and
  // the file is still removed at the end of scope.
  int Replace(const std::filesystem::path& target);

 private:
  static constexpr std::size_t kSignals = 3;  // SIGINT, SIGTERM, SIGHUP

  void InstallHandlers();
  void RestoreHandlers();
  void Create(const std::string& targetName);

  struct sigaction previous_[kSignals] = {};
  bool installed_[kSignals] = {};
  std::filesystem::path folder_;
  std::string path_;
  int fd_ = -1;
  int error_ = 0;
  bool exists_ = false;  // created, and not yet renamed
};

}  // namespace tessimar::wavfile
