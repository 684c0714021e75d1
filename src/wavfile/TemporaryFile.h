// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file an export (or a plot, ReplaceFile.h) writes before it replaces its target, in the
// target's folder, mode 0666 less the umask.
//
// Where the file system allows it the file has no name while it is written (O_TMPFILE): a crash
// or kill -9 then leaves nothing behind. Replace() links it in only when it is complete and
// synced: straight under the target's name when there is no file there, else under a temporary
// name that is at once renamed over the target (the cleanup signals are held back between the
// two). Where O_TMPFILE is refused (or /proc, through which the file is linked, is missing) it is
// a named file ".<name>.<6 random letters>.tmp", created exclusively. A temporary name that
// would be longer than the folder's longest name takes only as much of the target's name as
// fits, so the target's own name length is the only limit.
//
// A named file survives what no handler can see (SIGKILL, a crash, a power cut). So the file
// is held under an exclusive flock from its creation until it is in place or removed, and each
// new TemporaryFile for a target first removes every regular file of that target's temporary
// names whose lock it can take: no process is writing it, so it is such a leftover. A file
// another export is writing stays (its lock is held), and so does anything that is not a
// regular file. Where the file system has no locks nothing is removed. Where the target's name
// was cut to fit, the leftovers of the targets sharing the kept part are removed alike.
//
// The guard removes the file (closing it first) when it goes out of scope, on every early return,
// unless Replace() put it in place. While it exists, every catchable signal whose default action
// ends the process (HUP, INT, QUIT, TERM, USR1, USR2, ALRM, PIPE, the fault signals, the real-time
// signals, ...) unlinks a named file and then ends the process with the signal's default action;
// a signal the process ignored stays ignored. SIGXFSZ is ignored meanwhile, so that a write beyond
// the file-size limit fails with EFBIG ("File too large") instead of killing the process. The
// previous dispositions are back when the guard is gone. The handler knows one file only: one
// TemporaryFile at a time in a process (the export makes sure of that).
#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessimar::wavfile {

class TemporaryFile {
 public:
  enum class Naming : uint8_t {
    kUnnamedWhereAllowed,  // O_TMPFILE, else a named file
    kNamed,                // a named file from the start (the fallback, chosen outright)
  };

  // Installs the signal handlers and creates the file; check error() afterwards.
  TemporaryFile(const std::filesystem::path& folder, const std::string& targetName,
                Naming naming = Naming::kUnnamedWhereAllowed);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // errno of a failed creation, else 0.
  int error() const { return error_; }
  // Open for writing while the file exists and Replace() has not closed it; -1 otherwise.
  int fd() const { return fd_; }
  // The file has no name (O_TMPFILE).
  bool unnamed() const { return unnamed_; }

  // fsync, then link or rename the file in as target, close it and (best effort) sync the
  // folder. Returns 0 when the target is replaced, and the file is then kept; else the errno of
  // the first failing step, and the file is still removed at the end of scope.
  int Replace(const std::filesystem::path& target);

 private:
  struct Disposition {
    int signal;
    struct sigaction previous;
    bool installed;
  };

  void InstallHandlers();
  void RestoreHandlers();
  void Create(Naming naming);
  int LinkIn(const std::filesystem::path& target);
  void ForgetName();

  std::vector<Disposition> dispositions_;
  sigset_t cleanupSet_{};
  std::filesystem::path folder_;
  std::string targetName_;
  std::string prefix_;  // ".<name>." of the temporary names, the name cut to fit
  std::string path_;    // the named file, or the temporary link of an unnamed one
  int fd_ = -1;
  int error_ = 0;
  bool exists_ = false;   // created, and not yet in place
  bool unnamed_ = false;  // O_TMPFILE
  bool named_ = false;    // path_ names the file now
};

}  // namespace tessimar::wavfile
