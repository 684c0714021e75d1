#include "wavfile/WavExport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "synth/Generator.h"
#include "synth/SignalBuilder.h"
#include "synth/SpeedMode.h"
#include "wavfile/WavWriter.h"

namespace tessimar::wavfile {
namespace {

// The temporary file the signal handler removes. Written only while the handlers are not
// armed; the handler reads it with async-signal-safe calls only.
char gTempPath[PATH_MAX + 64];
volatile sig_atomic_t gTempArmed = 0;
std::atomic<bool> gExportRunning{false};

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

// Installs the cleanup handlers for the lifetime of one export; signals the process ignored
// before stay ignored. While the temporary file is being created the signals are held back, so
// that no signal can fall between the file's creation and the handler knowing its name.
class CleanupOnSignal {
 public:
  CleanupOnSignal() {
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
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
  ~CleanupOnSignal() {
    Disarm();
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
      if (installed_[i]) ::sigaction(kCleanupSignals[i], &previous_[i], nullptr);
    }
  }
  CleanupOnSignal(const CleanupOnSignal&) = delete;
  CleanupOnSignal& operator=(const CleanupOnSignal&) = delete;

  static void Block(sigset_t& old) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &old);
  }
  static void Restore(const sigset_t& old) { ::pthread_sigmask(SIG_SETMASK, &old, nullptr); }
  static void Arm() { gTempArmed = 1; }
  static void Disarm() { gTempArmed = 0; }

 private:
  struct sigaction previous_[std::size(kCleanupSignals)];
  bool installed_[std::size(kCleanupSignals)] = {};
};

std::string ReasonText(int err) { return std::system_category().message(err); }

ExportResult Failure(const std::filesystem::path& target, int err, std::string reason = {}) {
  ExportResult r;
  r.status = ExportResult::Status::kFailed;
  r.errorNumber = err;
  r.reason = reason.empty() ? ReasonText(err) : std::move(reason);
  r.message = "cannot write " + target.string() + ": " + r.reason;
  return r;
}

class ProgressObserver final : public WavWriter::Observer {
 public:
  ProgressObserver(ExportProgress* progress, int64_t total) : progress_(progress), total_(total) {}
  bool DataWritten(int64_t dataBytes) override {
    return progress_ == nullptr || progress_->Progress(dataBytes, total_);
  }

 private:
  ExportProgress* progress_ = nullptr;
  int64_t total_ = 0;
};

// Creates ".<name>.<6 random letters>.tmp" next to the target, exclusively, mode 0666 less the
// umask. Returns the descriptor or -1 with errno set.
int CreateTemp(const std::filesystem::path& folder, const std::string& name,
               std::string& tempPath) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::mt19937_64 pick(static_cast<uint64_t>(
                           std::chrono::steady_clock::now().time_since_epoch().count()) ^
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

int64_t ExpectedExportBytes(const Generator& g) {
  const SpeedTraits* speed = FindSpeed(g.speedMode);
  if (speed == nullptr) return 0;
  switch (speed->kind) {
    case SpeedKind::kLooped:
      return int64_t{speed->passFrames} * kBytesPerFrame;
    case SpeedKind::kPlanned:
      return g.stepCount > 0 ? int64_t{g.stepCount} * StepBytes(g.stepMillis) : 0;
    case SpeedKind::kSteady:
      return 0;
  }
  return 0;
}

ExportResult WriteWaveFile(const std::filesystem::path& requested, int64_t expectedDataBytes,
                           const std::function<bool(SampleSink&)>& produce,
                           ExportProgress* progress) {
  bool expected = false;
  if (!gExportRunning.compare_exchange_strong(expected, true)) {
    return Failure(requested, EBUSY, "another export is still running");
  }
  struct Release {
    ~Release() { gExportRunning = false; }
  } release;

  // A symbolic link is followed: the file it names is replaced, the link stays.
  std::filesystem::path target = requested;
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(target, ec);
    if (ec) return Failure(requested, ec.value());
    target = resolved;
  }
  if (target.filename().empty()) return Failure(requested, EISDIR);

  bool existed = false;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Failure(requested, EISDIR);
    if (!S_ISREG(st.st_mode)) return Failure(requested, EINVAL, "not a regular file");
    existed = true;
  } else if (errno != ENOENT) {
    return Failure(requested, errno);
  }

  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";

  CleanupOnSignal cleanup;
  std::string tempPath;
  sigset_t oldMask;
  CleanupOnSignal::Block(oldMask);
  const int fd = CreateTemp(folder, target.filename().string(), tempPath);
  const int createErr = errno;
  if (fd >= 0) {
    std::memcpy(gTempPath, tempPath.c_str(), tempPath.size() + 1);
    CleanupOnSignal::Arm();
  }
  CleanupOnSignal::Restore(oldMask);
  if (fd < 0) return Failure(requested, createErr);

  auto fail = [&](int err) {
    CleanupOnSignal::Disarm();
    ::close(fd);
    ::unlink(tempPath.c_str());
    return Failure(requested, err);
  };

  if (existed) {
    // Keep the replaced file's permissions; its owner too where we are allowed to.
    if (::fchmod(fd, st.st_mode & 07777) != 0) return fail(errno);
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
      if (::fchown(fd, st.st_uid, st.st_gid) == 0) ::fchmod(fd, st.st_mode & 07777);
    }
  }

  WavWriter writer(fd);
  ProgressObserver observer(progress, expectedDataBytes);
  writer.SetObserver(&observer);
  bool ok = writer.Begin();
  if (ok) ok = produce(writer) && !writer.failed() && !writer.cancelled();
  if (writer.cancelled()) {
    CleanupOnSignal::Disarm();
    ::close(fd);
    ::unlink(tempPath.c_str());
    ExportResult r;
    r.status = ExportResult::Status::kCancelled;
    r.dataBytes = writer.dataBytes();
    return r;
  }
  if (ok) ok = writer.Finish(CreationDate(), SoftwareText());
  if (!ok) return fail(writer.errorNumber() != 0 ? writer.errorNumber() : EIO);

  if (::fsync(fd) != 0) return fail(errno);
  const int closeResult = ::close(fd);
  if (closeResult != 0) {
    const int err = errno;
    CleanupOnSignal::Disarm();
    ::unlink(tempPath.c_str());
    return Failure(requested, err);
  }
  if (::rename(tempPath.c_str(), target.c_str()) != 0) {
    const int err = errno;
    CleanupOnSignal::Disarm();
    ::unlink(tempPath.c_str());
    return Failure(requested, err);
  }
  CleanupOnSignal::Disarm();
  SyncFolder(folder);

  ExportResult r;
  r.status = ExportResult::Status::kWritten;
  r.dataBytes = writer.dataBytes();
  return r;
}

ExportResult ExportWave(Generator& g, const std::filesystem::path& target, ManualTuning* manual,
                        ExportProgress* progress) {
  return WriteWaveFile(
      target, ExpectedExportBytes(g),
      [&](SampleSink& sink) {
        PrepareSignal(g, &sink, manual);
        return true;  // the writer's own state tells whether every write went through
      },
      progress);
}

}  // namespace tessimar::wavfile
