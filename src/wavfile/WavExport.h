// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing a signal to a .wav file safely: the window's Save As and `tessimar export` both come
// here.
//
// The file is written to a temporary file in the target's folder (unnamed where the file system
// allows it, else ".<name>.<random>.tmp"), synced, and put in place over the target only when
// every byte is written, so an existing file is either replaced whole or left byte-identical. A
// symbolic link is written through: the file it names is replaced (or created) and the link
// stays. A replaced file keeps its permission bits (and owner, where allowed). The temporary
// file is removed on every failure, on cancel, and when a signal that ends the process arrives
// during the export (the handler unlinks it and then re-raises the signal with its default
// action; a signal that was ignored before the export stays ignored); SIGXFSZ is ignored, so a
// file-size limit fails the write with EFBIG. The samples are computed while the previous ones
// are written, on a writer thread that is joined before the call returns. Only one export may
// run at a time in a process.
//
// A signal is written by pulling its frames from a SignalSource (synth/SignalSource.h) straight
// into the writer's memory: one pass for Save As and a plain `export`, what playing puts out for
// `export --seconds`.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "synth/SignalFormat.h"

namespace tessimar {
class SignalSource;
}  // namespace tessimar

namespace tessimar::wavfile {

struct SignalDescription;
class WavWriter;

class ExportProgress {
 public:
  virtual ~ExportProgress() = default;
  // Called as sample bytes are written (at least once per buffer of samples). bytesTotal is the
  // expected data size, 0 when not known. Returning false cancels the export.
  virtual bool Progress(int64_t bytesDone, int64_t bytesTotal) = 0;
};

struct ExportResult {
  enum class Status : uint8_t { kWritten, kCancelled, kFailed };
  Status status = Status::kFailed;
  int errorNumber = 0;    // errno of the failure (kFailed), else 0
  std::string reason;     // the system's text for errorNumber, e.g. "No space left on device"
  std::string message;    // one line for the user, e.g. "cannot write /x/a.wav: Is a directory"
  int64_t dataBytes = 0;  // sample bytes in the written file

  bool ok() const { return status == Status::kWritten; }
};

// Writes frames frames of source (a source of one pass, or of what playing puts out; frames at
// most its endFrame() when it has one) into target. describedComment, when not nullptr, makes a
// described file: the cues and loop of what the signal passed (SignalCues.h) and that comment.
ExportResult ExportSignal(SignalSource& source, int64_t frames, const std::filesystem::path& target,
                          ExportProgress* progress, const std::string* describedComment = nullptr);

// The same to an open descriptor that need not seek (StreamWaveFile); never described.
ExportResult StreamSignal(SignalSource& source, int64_t frames, int fd, const std::string& name,
                          ExportProgress* progress);

// The general form: produce() writes the samples into the writer's open data chunk
// (WavWriter::Write, in format's encoding) and returns false when it stopped early (cancel or a
// failed write). expectedDataBytes is only for progress (0 if unknown). description, when
// given, is read after produce() has returned, so produce may fill it in; it is written with the
// file (WavWriter::Finish).
ExportResult WriteWaveFile(const std::filesystem::path& target, int64_t expectedDataBytes,
                           const std::function<bool(WavWriter&)>& produce, ExportProgress* progress,
                           const SignalDescription* description = nullptr,
                           const SignalFormat& format = {});

// The same written to an open descriptor that need not seek (standard output, a pipe), at its
// present position, for `tessimar export -`: the header's sizes go out first, computed from
// dataBytes, which must be exact (a stream of another length fails with EIO). No temporary file
// and no sync; fd stays open. name stands for the descriptor in the message ("standard output").
// SIGPIPE and SIGXFSZ are ignored meanwhile: a reader that goes away fails the write with EPIPE.
ExportResult StreamWaveFile(int fd, const std::string& name, int64_t dataBytes,
                            const std::function<bool(WavWriter&)>& produce,
                            ExportProgress* progress, const SignalFormat& format = {});

}  // namespace tessimar::wavfile
