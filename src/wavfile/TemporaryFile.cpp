// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavfile/TemporaryFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>

namespace tessimar::wavfile {
namespace {

// The named file the signal handler removes. Written only while the cleanup signals are blocked;
// the handler reads it with async-signal-safe calls only.
char gTempPath[PATH_MAX + 64];
volatile sig_atomic_t gTempArmed = 0;

// Catchable signals whose default action ends the process (SIGXFSZ is ignored instead), then
// the real-time signals from SIGRTMIN on.
constexpr int kEndingSignals[] = {SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                  SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

extern "C" void RemoveTempAndDie(int sig) {
  if (gTempArmed != 0) {
    ::unlink(gTempPath);
    gTempArmed = 0;
  }
  // Die of the same signal with its default action, as if no handler had been installed.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(sig);
}

std::vector<int> CleanupSignals() {
  std::vector<int> signals(std::begin(kEndingSignals), std::end(kEndingSignals));
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  return signals;
}

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kLetterCount = 6;
constexpr std::string_view kTmpSuffix = ".tmp";

// ".<name>." of the temporary names: the name is cut so that the whole name fits the folder's
// longest one.
std::string TemporaryPrefix(const std::filesystem::path& folder, const std::string& name) {
  static constexpr std::size_t kAdded = 1 + 1 + kLetterCount + kTmpSuffix.size();
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::size_t nameMax = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
  const std::size_t kept = nameMax > kAdded ? std::min(name.size(), nameMax - kAdded) : 0;
  std::string prefix = ".";  // appended: GCC 12 at -O3 sees a false overlap in "." + ...
  prefix.append(name, 0, kept).append(".");
  return prefix;
}

// ".<name>.<6 random letters>.tmp" in folder.
std::string TemporaryName(const std::filesystem::path& folder, const std::string& prefix,
                          std::mt19937_64& pick) {
  std::string file = prefix;
  for (std::size_t i = 0; i < kLetterCount; ++i) file += kLetters[pick() % (sizeof kLetters - 1)];
  file.append(kTmpSuffix);
  return (folder / file).string();
}

// A name a temporary file of this target may have had: the prefix, 6 of the letters, ".tmp".
bool IsTemporaryName(std::string_view file, std::string_view prefix) {
  if (file.size() != prefix.size() + kLetterCount + kTmpSuffix.size()) return false;
  if (file.substr(0, prefix.size()) != prefix) return false;
  if (file.substr(prefix.size() + kLetterCount) != kTmpSuffix) return false;
  const std::string_view letters = file.substr(prefix.size(), kLetterCount);
  return letters.find_first_not_of(std::string_view(kLetters, sizeof kLetters - 1)) ==
         std::string_view::npos;
}

// Takes the writer's lock on a file just created under name: an exclusive flock, which a later
// export's cleanup cannot take while this process lives. False when the lock is held (a cleanup
// is looking at the file) or the name no longer leads to this file (a cleanup removed it before
// the lock): the caller then gives up this name and makes another.
bool LockAsOwn(int fd, const std::string& name) {
  // A file system without locks (ENOLCK, EINVAL) gives no cleanup a lock either: the file is
  // then kept unlocked, and no leftover there is ever removed.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
  struct stat own {};
  struct stat named {};
  return ::fstat(fd, &own) == 0 && ::lstat(name.c_str(), &named) == 0 &&
         own.st_dev == named.st_dev && own.st_ino == named.st_ino;
}

// A regular file of that name whose lock is free: no process writes it (a writer holds its lock
// from creation to the end), so it is the leftover of an export killed where no cleanup could
// run (SIGKILL, a crash, a power cut) and is removed. A link, anything but a regular file, or a
// file held by a process is left alone.
void RemoveIfUnheld(int dirFd, const char* file) {
  const int fd = ::openat(dirFd, file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::fstatat(dirFd, file, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
      named.st_ino == opened.st_ino) {
    // Still this file under this name, and locked by us: no writer can take it over meanwhile.
    ::unlinkat(dirFd, file, 0);
  }
  ::close(fd);  // releases the lock
}

// Every leftover temporary file of this target in folder that no process holds, removed (best
// effort: a folder that cannot be read is the creation's error to report).
void RemoveLeftovers(const std::filesystem::path& folder, const std::string& prefix) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> matches;
  while (const dirent* entry = ::readdir(dir)) {
    if (IsTemporaryName(entry->d_name, prefix)) matches.emplace_back(entry->d_name);
  }
  for (const std::string& file : matches) RemoveIfUnheld(::dirfd(dir), file.c_str());
  ::closedir(dir);
}

std::mt19937_64 Picker() {
  return std::mt19937_64(
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<uint64_t>(::getpid()) << 32));
}

// The file's name in /proc, through which an unnamed file is linked without privileges.
std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

void SyncFolder(const std::filesystem::path& folder) {
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  ::fsync(dfd);  // best effort: the new name is already in place and visible
  ::close(dfd);
}

// Holds the cleanup signals back for one scope.
class BlockedSignals {
 public:
  explicit BlockedSignals(const sigset_t& set) { ::pthread_sigmask(SIG_BLOCK, &set, &old_); }
  ~BlockedSignals() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

 private:
  sigset_t old_{};
};

}  // namespace

TemporaryFile::TemporaryFile(const std::filesystem::path& folder, const std::string& targetName,
                             Naming naming)
    : folder_(folder), targetName_(targetName) {
  sigemptyset(&cleanupSet_);
  InstallHandlers();
  Create(naming);
}

TemporaryFile::~TemporaryFile() {
  if (exists_) {
    if (fd_ >= 0) ::close(fd_);
    ForgetName();
  }
  RestoreHandlers();
}

void TemporaryFile::ForgetName() {
  if (!named_) return;
  BlockedSignals blocked(cleanupSet_);
  gTempArmed = 0;
  ::unlink(path_.c_str());
  named_ = false;
}

// Signals the process ignored stay ignored.
void TemporaryFile::InstallHandlers() {
  struct sigaction ours;
  std::memset(&ours, 0, sizeof ours);
  ours.sa_handler = RemoveTempAndDie;
  sigemptyset(&ours.sa_mask);
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);

  std::vector<int> signals = CleanupSignals();
  signals.push_back(SIGXFSZ);
  for (int sig : signals) {
    Disposition d{sig, {}, false};
    if (::sigaction(sig, nullptr, &d.previous) != 0) continue;
    if (sig == SIGXFSZ) {
      d.installed = ::sigaction(sig, &ignore, nullptr) == 0;
    } else {
      sigaddset(&cleanupSet_, sig);
      if (d.previous.sa_handler == SIG_IGN) continue;
      d.installed = ::sigaction(sig, &ours, nullptr) == 0;
    }
    if (d.installed) dispositions_.push_back(d);
  }
}

void TemporaryFile::RestoreHandlers() {
  for (const Disposition& d : dispositions_) ::sigaction(d.signal, &d.previous, nullptr);
  dispositions_.clear();
}

// The signals are held back while a named file is created, so that none can fall between the
// file's creation and the handler knowing its name.
void TemporaryFile::Create(Naming naming) {
  prefix_ = TemporaryPrefix(folder_, targetName_);
  RemoveLeftovers(folder_, prefix_);
#ifdef O_TMPFILE
  if (naming == Naming::kUnnamedWhereAllowed)
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    if (::access(ProcName(fd_).c_str(), F_OK) == 0) {
      // Locked too, for the moment at the end when it has a temporary name (LinkIn). Nobody
      // else can hold the lock of a file without a name.
      static_cast<void>(::flock(fd_, LOCK_EX | LOCK_NB));
      unnamed_ = true;
      exists_ = true;
      return;
    }
    ::close(fd_);  // no way to give it a name at the end
    fd_ = -1;
  }
#else
  static_cast<void>(naming);
#endif
  // Refused (an old kernel or a file system without support) or not linkable: a named file, whose
  // creation also reports the folder's own errors (missing, not writable, ...).
  BlockedSignals blocked(cleanupSet_);
  std::mt19937_64 pick = Picker();
  errno = EEXIST;
  for (int attempt = 0; attempt < 100 && fd_ < 0 && errno == EEXIST; ++attempt) {
    path_ = TemporaryName(folder_, prefix_, pick);
    if (path_.size() >= sizeof gTempPath) {
      errno = ENAMETOOLONG;
      break;
    }
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0 && !LockAsOwn(fd_, path_)) {
      // Another export's cleanup took the new file for a leftover: it is that cleanup's to
      // remove; this export takes another name.
      ::close(fd_);
      fd_ = -1;
      errno = EEXIST;
    }
  }
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  std::memcpy(gTempPath, path_.c_str(), path_.size() + 1);
  gTempArmed = 1;
  exists_ = true;
  named_ = true;
}

// An unnamed file gets a name: the target's when nothing is there, else a temporary one that
// is renamed over the target. Returns 0 or the errno of the failing step.
int TemporaryFile::LinkIn(const std::filesystem::path& target) {
  const std::string proc = ProcName(fd_);
  if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
  if (errno != EEXIST) return errno;
  BlockedSignals blocked(cleanupSet_);
  std::mt19937_64 pick = Picker();
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = TemporaryName(folder_, prefix_, pick);
    if (path_.size() >= sizeof gTempPath) return ENAMETOOLONG;
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      std::memcpy(gTempPath, path_.c_str(), path_.size() + 1);
      gTempArmed = 1;
      named_ = true;
      if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
      gTempArmed = 0;
      named_ = false;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int TemporaryFile::Replace(const std::filesystem::path& target) {
  if (!exists_ || fd_ < 0) return EBADF;
  if (::fsync(fd_) != 0) return errno;
  if (unnamed_) {
    if (const int err = LinkIn(target); err != 0) return err;
    exists_ = false;  // in place: the target's name is the file's now
    // The data is synced and named already; a failing close cannot lose any of it, and the
    // descriptor is gone either way.
    static_cast<void>(::close(fd_));
    fd_ = -1;
    SyncFolder(folder_);
    return 0;
  }
  const int closeResult = ::close(fd_);
  fd_ = -1;
  if (closeResult != 0) return errno;
  {
    BlockedSignals blocked(cleanupSet_);
    if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
    gTempArmed = 0;
    named_ = false;
  }
  exists_ = false;
  SyncFolder(folder_);
  return 0;
}

}  // namespace tessimar::wavfile
