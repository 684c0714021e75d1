#pragma once
// RIFF/WAVE writer on an open file descriptor: 16-bit stereo PCM at 44100 Hz, then an INFO list
// with the creation date (ICRD) and the creating software (ISFT).
//
// Layout, little-endian (D data bytes, S software text bytes with its zero, p = S odd):
//   "RIFF" 76+D+S+p "WAVE" | "fmt " 16 <16 bytes of format> | "data" D <samples>
//   | "LIST" 32+S+p "INFO" "ICRD" 11 "yyyy-mm-dd\0" <pad> "ISFT" S <text\0> [pad]
// Every chunk header is written with a zero placeholder size and corrected when the chunk is
// closed (innermost first), and an odd chunk gets one zero pad byte, so no size is computed in
// advance. Every write is checked; the first failure is kept with its errno and later calls do
// nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "synth/SampleSink.h"

namespace tessimar::wavfile {

struct SignalDescription;

// "Created by Quillmoor's Tessimar - " followed by the build's web address.
std::string SoftwareText();

// The ICRD date as "yyyy-mm-dd": the UTC day of SOURCE_DATE_EPOCH when that variable holds an
// integer (seconds since 1970), otherwise today's local date.
std::string CreationDate();

class WavWriter final : public SampleSink {
 public:
  // fd stays owned by the caller and must be open for writing at offset 0 of an empty file.
  explicit WavWriter(int fd);
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Writes "RIFF", "WAVE", the format chunk and the header of the data chunk, which stays open.
  bool Begin();
  // Appends samples to the open data chunk (any count; frames are valueCount / 2).
  bool WriteSamples(const int16_t* values, std::size_t valueCount) override;
  // Closes the data chunk, writes the INFO list with the given date and software text, and
  // closes the outer chunk. Does not sync or close the descriptor. With a description, its
  // "cue ", "LIST"/"adtl" and "smpl" chunks come between the data chunk and the INFO list, and
  // its comment is an "ICMT" after "ISFT" (SignalDescription.h); without one the layout above
  // is unchanged.
  bool Finish(std::string_view date, std::string_view software,
              const SignalDescription* description = nullptr);

  bool failed() const { return errorNumber_ != 0; }
  int errorNumber() const { return errorNumber_; }  // errno of the first failure, else 0
  int64_t dataBytes() const { return dataBytes_; }  // sample bytes written so far

  // Called after every successful sample write with the data bytes so far; returning false
  // stops the writer (WriteSamples then returns false) and marks it cancelled.
  class Observer {
   public:
    virtual ~Observer() = default;
    virtual bool DataWritten(int64_t dataBytes) = 0;
  };
  void SetObserver(Observer* observer) { observer_ = observer; }
  bool cancelled() const { return cancelled_; }

 private:
  bool Put(const void* bytes, std::size_t count);
  bool OpenChunk(const char id[4], const char* type);  // type: a 4-byte form/list type or null
  bool CloseChunk();
  bool PutChunk(const char id[4], std::string_view body);  // a whole plain chunk
  bool PutDescription(const SignalDescription& d);
  void StartWriteback();

  static constexpr int64_t kWritebackBytes = int64_t{8} << 20;  // start writeback every 8 MiB

  int fd_ = -1;
  int64_t position_ = 0;  // bytes written so far: the file's present length
  int64_t dataBytes_ = 0;
  int64_t writebackFrom_ = 0;  // first byte not yet handed to writeback
  int errorNumber_ = 0;
  bool cancelled_ = false;
  Observer* observer_ = nullptr;
  // Offsets of the size fields of the open chunks, outermost first (RIFF, LIST, one plain).
  int64_t openSizeFields_[3] = {0, 0, 0};
  int openChunks_ = 0;
};

}  // namespace tessimar::wavfile
