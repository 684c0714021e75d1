#include "wavfile/TemporaryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>

namespace tessimar::wavfile {
namespace {

// The file the signal handler removes. Written only while the handler is not armed (the signals
// are blocked then); the handler reads it with async-signal-safe calls only.
char gTempPath[PATH_MAX + 64];
volatile sig_atomic_t gTempArmed = 0;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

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

// Creates ".<name>.<6 random letters>.tmp" in folder, exclusively, mode 0666 less the umask.
// Returns the descriptor or -1 with errno set.
int CreateUnique(const std::filesystem::path& folder, const std::string& name,
                 std::string& tempPath) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::mt19937_64 pick(
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<uint64_t>(::getpid()) << 32));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix;
    for (int i = 0; i < 6; ++i) suffix += kLetters[pick() % (sizeof kLetters - 1)];
    tempPath = (folder / ("." + name + "." + suffix + ".tmp")).string();
    if (tempPath.size() >= sizeof gTempPath) {
      errno = ENAMETOOLONG;
      return -1;
    }
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void SyncFolder(const std::filesystem::path& folder) {
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  ::fsync(dfd);  // best effort: the rename is already done and visible
  ::close(dfd);
}

}  // namespace

static_assert(std::size(kCleanupSignals) == 3, "TemporaryFile::kSignals counts these");

TemporaryFile::TemporaryFile(const std::filesystem::path& folder, const std::string& targetName)
    : folder_(folder) {
  InstallHandlers();
  Create(targetName);
}

TemporaryFile::~TemporaryFile() {
  if (exists_) {
    gTempArmed = 0;
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
  }
  RestoreHandlers();
}

// Signals the process ignored stay ignored.
void TemporaryFile::InstallHandlers() {
  for (std::size_t i = 0; i < kSignals; ++i) {
    struct sigaction ours;
    std::memset(&ours, 0, sizeof ours);
    ours.sa_handler = RemoveTempAndDie;
    sigemptyset(&ours.sa_mask);
    installed_[i] = false;
    if (::sigaction(kCleanupSignals[i], nullptr, &previous_[i]) != 0) continue;
    if (previous_[i].sa_handler == SIG_IGN) continue;
    installed_[i] = ::sigaction(kCleanupSignals[i], &ours, nullptr) == 0;
  }
}

void TemporaryFile::RestoreHandlers() {
  for (std::size_t i = 0; i < kSignals; ++i) {
    if (installed_[i]) ::sigaction(kCleanupSignals[i], &previous_[i], nullptr);
  }
}

// The signals are held back while the file is created, so that none can fall between the file's
// creation and the handler knowing its name.
void TemporaryFile::Create(const std::string& targetName) {
  sigset_t set;
  sigset_t old;
  sigemptyset(&set);
  for (int sig : kCleanupSignals) sigaddset(&set, sig);
  ::pthread_sigmask(SIG_BLOCK, &set, &old);
  fd_ = CreateUnique(folder_, targetName, path_);
  error_ = fd_ >= 0 ? 0 : errno;
  if (fd_ >= 0) {
    std::memcpy(gTempPath, path_.c_str(), path_.size() + 1);
    gTempArmed = 1;
    exists_ = true;
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

int TemporaryFile::Replace(const std::filesystem::path& target) {
  if (!exists_ || fd_ < 0) return EBADF;
  if (::fsync(fd_) != 0) return errno;
  const int closeResult = ::close(fd_);
  fd_ = -1;
  if (closeResult != 0) return errno;
  if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
  gTempArmed = 0;
  exists_ = false;
  SyncFolder(folder_);
  return 0;
}

}  // namespace tessimar::wavfile
