#include "wavfile/WavExport.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <string>
#include <system_error>

#include "synth/FormatRender.h"
#include "synth/Generator.h"
#include "synth/SignalBuilder.h"
#include "synth/SpeedMode.h"
#include "wavfile/TemporaryFile.h"
#include "wavfile/WavWriter.h"

namespace tessimar::wavfile {
namespace {

std::atomic<bool> gExportRunning{false};

std::string ReasonText(int err) { return std::system_category().message(err); }

ExportResult Failure(const std::string& target, int err, std::string reason = {}) {
  ExportResult r;
  r.status = ExportResult::Status::kFailed;
  r.errorNumber = err;
  r.reason = reason.empty() ? ReasonText(err) : std::move(reason);
  r.message = "cannot write " + target + ": " + r.reason;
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

// Follows path while it names a symbolic link; a relative link is read from the link's folder.
// The last name need not exist. Returns 0, or ELOOP after 40 links, or the errno of a failed
// readlink.
int ResolveLinks(const std::filesystem::path& path, std::filesystem::path& resolved) {
  static constexpr int kMaxLinks = 40;  // as the kernel's own limit on a path's links
  resolved = path;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat st;
    if (::lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    std::string text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    const ssize_t n = ::readlink(resolved.c_str(), text.data(), text.size());
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) >= text.size()) return ENAMETOOLONG;  // changed meanwhile
    text.resize(static_cast<std::size_t>(n));
    const std::filesystem::path next(text);
    resolved = next.is_absolute() ? next : resolved.parent_path() / next;
  }
  return ELOOP;
}

// Sets one signal's action to "ignore" for a scope, and back afterwards.
class IgnoredSignal {
 public:
  explicit IgnoredSignal(int sig) : signal_(sig) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    installed_ = ::sigaction(sig, &ignore, &previous_) == 0;
  }
  ~IgnoredSignal() {
    if (installed_) ::sigaction(signal_, &previous_, nullptr);
  }
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;

 private:
  int signal_;
  struct sigaction previous_ {};
  bool installed_ = false;
};

// Writes the samples through writer, which has begun, and finishes the file.
// produce() writes the samples; the description (read after produce() returns, since a run's
// cues are known only once it has played) goes into the file's closing chunks.
ExportResult Produce(WavWriter& writer, const std::string& name,
                     const std::function<bool(SampleSink&)>& produce,
                     const SignalDescription* description = nullptr) {
  bool ok = produce(writer) && !writer.failed() && !writer.cancelled();
  if (writer.cancelled()) {
    ExportResult r;
    r.status = ExportResult::Status::kCancelled;
    r.dataBytes = writer.dataBytes();
    return r;
  }
  if (ok) ok = writer.Finish(CreationDate(), SoftwareText(), description);
  if (!ok) return Failure(name, writer.errorNumber() != 0 ? writer.errorNumber() : EIO);
  ExportResult r;
  r.status = ExportResult::Status::kWritten;
  r.dataBytes = writer.dataBytes();
  return r;
}

}  // namespace

int64_t ExpectedExportBytes(const Generator& g) {
  if (!IsDefaultFormat(g.selection.format)) {
    return FormatPassFrames(g.selection) * BytesPerFrame(g.selection.format);
  }
  const SpeedTraits* speed = FindSpeed(g.selection.speedMode);
  if (speed == nullptr) return 0;
  switch (speed->kind) {
    case SpeedKind::kLooped: return int64_t{LoopedPassFrames(*speed, g.selection)} * kBytesPerFrame;
    case SpeedKind::kPlanned:
      return g.selection.stepCount > 0
                 ? int64_t{g.selection.stepCount} * StepBytes(g.selection.stepMillis)
                 : 0;
    case SpeedKind::kSteady: return 0;
  }
  return 0;
}

ExportResult WriteWaveFile(const std::filesystem::path& requestedPath, int64_t expectedDataBytes,
                           const std::function<bool(SampleSink&)>& produce,
                           ExportProgress* progress, const SignalDescription* description,
                           const SignalFormat& format) {
  const std::string requested = requestedPath.string();
  bool expected = false;
  if (!gExportRunning.compare_exchange_strong(expected, true)) {
    return Failure(requested, EBUSY, "another export is still running");
  }
  struct Release {
    ~Release() { gExportRunning = false; }
  } release;

  // A symbolic link is written through, as an editor does: the file it names (which need not
  // exist yet) is replaced, and the link stays a link.
  std::filesystem::path target;
  if (const int err = ResolveLinks(requested, target); err != 0) return Failure(requested, err);
  if (target.filename().empty()) return Failure(requested, EISDIR);

  struct stat st;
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

  TemporaryFile temp(folder, target.filename().string());
  if (temp.error() != 0) return Failure(requested, temp.error());
  const int fd = temp.fd();

  if (existed) {
    // Keep the replaced file's permissions; its owner too where we are allowed to.
    if (::fchmod(fd, st.st_mode & 07777) != 0) return Failure(requested, errno);
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
      if (::fchown(fd, st.st_uid, st.st_gid) == 0) ::fchmod(fd, st.st_mode & 07777);
    }
  }

  ExportResult r;
  {
    // The writer (and its thread) is gone before the file is put in place or removed.
    WavWriter writer(fd, format);
    ProgressObserver observer(progress, expectedDataBytes);
    writer.SetObserver(&observer);
    if (!writer.Begin()) return Failure(requested, writer.errorNumber());
    r = Produce(writer, requested, produce, description);
  }
  if (!r.ok()) return r;
  if (const int err = temp.Replace(target); err != 0) return Failure(requested, err);
  return r;
}

ExportResult StreamWaveFile(int fd, const std::string& name, int64_t dataBytes,
                            const std::function<bool(SampleSink&)>& produce,
                            ExportProgress* progress, const SignalFormat& format) {
  bool expected = false;
  if (!gExportRunning.compare_exchange_strong(expected, true)) {
    return Failure(name, EBUSY, "another export is still running");
  }
  struct Release {
    ~Release() { gExportRunning = false; }
  } release;
  // A reader that goes away, or a file-size limit, fails the write (EPIPE, EFBIG) instead of
  // killing the process.
  const IgnoredSignal pipe(SIGPIPE);
  const IgnoredSignal fileSize(SIGXFSZ);
  WavWriter writer(fd, format);
  ProgressObserver observer(progress, dataBytes);
  writer.SetObserver(&observer);
  if (!writer.BeginStream(dataBytes, CreationDate(), SoftwareText())) {
    return Failure(name, writer.errorNumber());
  }
  return Produce(writer, name, produce);
}

namespace {

// One Save As pass of g into sink: the original path in the default format, the format path in
// any other.
bool ProducePass(Generator& g, SampleSink& sink, ManualTuning* manual) {
  if (IsDefaultFormat(g.selection.format)) {
    PrepareSignal(g, &sink, manual);
    return true;  // the writer's own state tells whether every write went through
  }
  return RenderFormatPass(g, sink, manual);
}

}  // namespace

ExportResult ExportWaveStream(Generator& g, int fd, const std::string& name, ManualTuning* manual,
                              ExportProgress* progress) {
  return StreamWaveFile(
      fd, name, ExpectedExportBytes(g),
      [&](SampleSink& sink) { return ProducePass(g, sink, manual); }, progress, g.selection.format);
}

ExportResult ExportWave(Generator& g, const std::filesystem::path& target, ManualTuning* manual,
                        ExportProgress* progress, const SignalDescription* description) {
  return WriteWaveFile(
      target, ExpectedExportBytes(g),
      [&](SampleSink& sink) { return ProducePass(g, sink, manual); }, progress, description,
      g.selection.format);
}

}  // namespace tessimar::wavfile
