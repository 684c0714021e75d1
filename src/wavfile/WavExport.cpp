#include "wavfile/WavExport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "synth/Generator.h"
#include "synth/SignalBuilder.h"
#include "synth/SpeedMode.h"
#include "wavfile/TemporaryFile.h"
#include "wavfile/WavWriter.h"

namespace tessimar::wavfile {
namespace {

std::atomic<bool> gExportRunning{false};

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

}  // namespace

int64_t ExpectedExportBytes(const Generator& g) {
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

  WavWriter writer(fd);
  ProgressObserver observer(progress, expectedDataBytes);
  writer.SetObserver(&observer);
  bool ok = writer.Begin();
  if (ok) ok = produce(writer) && !writer.failed() && !writer.cancelled();
  if (writer.cancelled()) {
    ExportResult r;
    r.status = ExportResult::Status::kCancelled;
    r.dataBytes = writer.dataBytes();
    return r;
  }
  if (ok) ok = writer.Finish(CreationDate(), SoftwareText());
  if (!ok) return Failure(requested, writer.errorNumber() != 0 ? writer.errorNumber() : EIO);

  if (const int err = temp.Replace(target); err != 0) return Failure(requested, err);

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
