// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavfile/WavExport.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <string>
#include <system_error>

#include "synth/SignalSource.h"
#include "wavfile/ReplaceFile.h"
#include "wavfile/SignalCues.h"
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
                     const std::function<bool(WavWriter&)>& produce,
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

ExportResult WriteWaveFile(const std::filesystem::path& requestedPath, int64_t expectedDataBytes,
                           const std::function<bool(WavWriter&)>& produce, ExportProgress* progress,
                           const SignalDescription* description, const SignalFormat& format) {
  const std::string requested = requestedPath.string();
  bool expected = false;
  if (!gExportRunning.compare_exchange_strong(expected, true)) {
    return Failure(requested, EBUSY, "another export is still running");
  }
  struct Release {
    ~Release() { gExportRunning = false; }
  } release;

  // Links are written through; a directory or a file that is not a regular one is refused.
  const FileTarget target = FindFileTarget(requested);
  if (target.error != 0) return Failure(requested, target.error, target.reason);

  TemporaryFile temp(target.folder, target.path.filename().string());
  if (temp.error() != 0) return Failure(requested, temp.error());
  const int fd = temp.fd();
  // Keep the replaced file's permissions; its owner too where we are allowed to.
  if (const int err = KeepModeOf(target, fd); err != 0) return Failure(requested, err);

  ExportResult r;
  {
    // The writer (and its thread) is gone before the file is put in place or removed.
    WavWriter writer(fd, format);
    ProgressObserver observer(progress, expectedDataBytes);
    writer.SetObserver(&observer);
    if (!writer.Begin(expectedDataBytes)) return Failure(requested, writer.errorNumber());
    r = Produce(writer, requested, produce, description);
  }
  if (!r.ok()) return r;
  if (const int err = temp.Replace(target.path); err != 0) return Failure(requested, err);
  return r;
}

ExportResult StreamWaveFile(int fd, const std::string& name, int64_t dataBytes,
                            const std::function<bool(WavWriter&)>& produce,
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

// Frames made at a time at most: a step of any plan fits (1.3 s at 192 kHz is 249600 frames,
// 2 MB in float), and one reservation always fits a block of the writer.
constexpr int64_t kMostFramesAtOnce = int64_t{1} << 18;

// frames frames of source straight into the writer's blocks; false when the writer refused them
// or the signal ended first.
bool WriteFrames(SignalSource& source, int64_t frames, WavWriter& writer, SignalEventSink* events) {
  const int64_t bytesPerFrame = source.bytesPerFrame();
  while (frames > 0) {
    const int64_t want = std::min(frames, kMostFramesAtOnce);
    unsigned char* room = writer.Reserve(static_cast<std::size_t>(want * bytesPerFrame));
    if (room == nullptr) return false;
    const int64_t made = source.Render(want, room, events);
    if (made <= 0) return false;
    if (!writer.Write(room, static_cast<std::size_t>(made * bytesPerFrame))) return false;
    frames -= made;
  }
  return true;
}

}  // namespace

ExportResult ExportSignal(SignalSource& source, int64_t frames, const std::filesystem::path& target,
                          ExportProgress* progress, const std::string* describedComment) {
  EventList events;
  SignalDescription description;
  return WriteWaveFile(
      target, frames * source.bytesPerFrame(),
      [&](WavWriter& writer) {
        const bool written =
            WriteFrames(source, frames, writer, describedComment != nullptr ? &events : nullptr);
        if (describedComment != nullptr) {
          description = DescribeSignal(events.events, frames);
          description.comment = *describedComment;
        }
        return written;
      },
      progress, describedComment != nullptr ? &description : nullptr, source.format());
}

ExportResult StreamSignal(SignalSource& source, int64_t frames, int fd, const std::string& name,
                          ExportProgress* progress) {
  return StreamWaveFile(
      fd, name, frames * source.bytesPerFrame(),
      [&](WavWriter& writer) { return WriteFrames(source, frames, writer, nullptr); }, progress,
      source.format());
}

}  // namespace tessimar::wavfile
