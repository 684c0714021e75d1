// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// RIFF/WAVE writer on an open file descriptor: stereo samples in the writer's SignalFormat
// (16-bit PCM at 44100 Hz by default), then an INFO list with the creation date (ICRD) and the
// creating software (ISFT).
//
// Layout, little-endian (D data bytes, S software text bytes with its zero, p = S odd):
//   "RIFF" 76+D+S+p "WAVE" | "fmt " 16 <16 bytes of format> | "data" D <samples>
//   | "LIST" 32+S+p "INFO" "ICRD" 11 "yyyy-mm-dd\0" <pad> "ISFT" S <text\0> [pad]
// 16-bit files at any rate have that 16-byte PCM format chunk. Above 16 bits the format chunk
// is WAVE_FORMAT_EXTENSIBLE (40 bytes: valid bits = container bits, the format's channel mask
// (0x3, front left and right), sub-format GUID PCM or IEEE float), and float files carry a "fact"
// chunk (frames per channel) between it and "data".
// Written to a file (Begin), every chunk header gets a zero placeholder size, corrected when the
// chunk is closed (innermost first), and an odd chunk gets one zero pad byte, so no size is
// computed in advance. Written to a stream that cannot seek (BeginStream: a pipe), the sizes
// are computed from the declared data size and written at once, and closing a chunk checks that
// the bytes match them. Every write is checked; the first failure is kept with its errno and
// later calls do nothing.
//
// A file whose data a RIFF file cannot hold (its sizes are 32 bits: an hour at 192 kHz in float
// is 5.5 GB) is written as RF64 (EBU Tech 3306), which sox and libsndfile read: "RF64" in place
// of "RIFF", and right after "WAVE" a "ds64" chunk of 28 bytes holding the 64-bit RIFF and data
// sizes and the frame count (then a table length of 0); the 32-bit RIFF and data sizes, and the
// fact chunk's frames when they pass 32 bits, are 0xFFFFFFFF. Every file that fits keeps the
// RIFF layout above, byte for byte.
//
// The data chunk's samples go out through a BlockWriter: on a thread of their own, in blocks of
// megabytes, while the caller computes the next ones (Reserve lets it compute them in place).
// The samples are bytes already in the format's encoding, little-endian.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "synth/SignalFormat.h"
#include "wavfile/BlockWriter.h"

namespace tessimar::wavfile {

struct SignalDescription;

// "Created by Quillmoor's Tessimar - " followed by the build's web address.
std::string SoftwareText();

// The ICRD date as "yyyy-mm-dd": the UTC day of SOURCE_DATE_EPOCH when that variable holds an
// integer (seconds since 1970), otherwise today's local date.
std::string CreationDate();

class WavWriter final {
 public:
  // fd stays owned by the caller and must be open for writing at offset 0 of an empty file.
  // format: the samples' rate and encoding (its oscillator and dither do not matter here).
  explicit WavWriter(int fd, const SignalFormat& format = {});
  // Drops samples not yet written and stops the writer thread.
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Writes "RIFF", "WAVE", the format chunk and the header of the data chunk, which stays open.
  // expectedDataBytes: the data the file will hold, when known (0: not known); beyond
  // kMostRiffDataBytes the file is RF64.
  bool Begin(int64_t expectedDataBytes = 0);
  // The most data a file is written as RIFF with: 4 GiB less a MiB for the other chunks (a
  // described file's cues and comment among them).
  static constexpr int64_t kMostRiffDataBytes = int64_t{0xFFFFFFFF} - (int64_t{1} << 20);
  // The same on a descriptor that cannot seek, at its present position: every size is computed
  // from dataBytes (even) and the lengths of the date and software texts Finish will get.
  bool BeginStream(int64_t dataBytes, std::string_view date, std::string_view software);
  // Appends sample bytes in the writer's format to the open data chunk: from the room the last
  // Reserve gave (no copy), or copied. false once the writer has failed or the export was
  // cancelled; the writer keeps the reason.
  bool Write(const unsigned char* bytes, std::size_t byteCount);
  // Room for byteCount bytes in the writer's own block, for samples computed in place and then
  // handed over with Write on the same pointer (at most that count) before any other call;
  // nullptr when the writer has failed or so many never fit a block, the reason kept as
  // Write keeps it.
  unsigned char* Reserve(std::size_t byteCount);
  // Writes out the samples, closes the data chunk, writes the INFO list with the given date and
  // software text, and closes the outer chunk. Does not sync or close the descriptor. With a
  // description, its "cue ", "LIST"/"adtl" and "smpl" chunks come between the data chunk and the
  // INFO list, and its comment is an "ICMT" after "ISFT" (SignalDescription.h); without one the
  // layout above is unchanged. A stream (BeginStream) takes no description: its sizes were
  // written ahead.
  bool Finish(std::string_view date, std::string_view software,
              const SignalDescription* description = nullptr);

  bool failed() const { return errorNumber_ != 0; }
  int errorNumber() const { return errorNumber_; }  // errno of the first failure, else 0
  int64_t dataBytes() const { return dataBytes_; }  // sample bytes written so far

  // Called after every successful sample write with the data bytes so far; returning false
  // stops the writer (Write then returns false) and marks it cancelled.
  class Observer {
   public:
    virtual ~Observer() = default;
    virtual bool DataWritten(int64_t dataBytes) = 0;
  };
  void SetObserver(Observer* observer) { observer_ = observer; }
  bool cancelled() const { return cancelled_; }

 private:
  bool Put(const void* bytes, std::size_t count);
  // type: a 4-byte form/list type or null; size: the chunk's size when streaming, else unused.
  bool OpenChunk(const char id[4], const char* type, int64_t size = 0);
  bool CloseChunk();
  bool PutChunk(const char id[4], std::string_view body);  // a whole plain chunk
  bool PutDescription(const SignalDescription& d);
  bool BeginChunks(int64_t riffSize);
  int64_t FormatChunkBytes() const;  // 16, or 40 for the extensible form
  bool Fail(int err);

  int fd_ = -1;
  SignalFormat format_;
  int64_t factField_ = 0;  // offset of the fact chunk's frame count; 0 without one
  bool streaming_ = false;
  bool rf64_ = false;      // RF64: the RIFF and data sizes in ds64
  int64_t ds64Field_ = 0;  // offset of the ds64 chunk's body
  int64_t riffBytes_ = 0;  // RF64 streaming: the RIFF size written ahead in ds64
  int64_t position_ = 0;   // bytes taken so far: the file's length once the blocks are out
  int64_t dataBytes_ = 0;
  int64_t declaredDataBytes_ = 0;      // streaming: the data chunk's size written ahead
  std::optional<BlockWriter> blocks_;  // while the data chunk is open
  int errorNumber_ = 0;
  bool cancelled_ = false;
  Observer* observer_ = nullptr;
  // Offsets of the size fields of the open chunks, outermost first (RIFF, LIST, one plain), and
  // when streaming the sizes written there.
  int64_t openSizeFields_[3] = {0, 0, 0};
  int64_t openSizes_[3] = {0, 0, 0};
  bool openWide_[3] = {false, false, false};  // RF64's RIFF and data: the size is in ds64
  int openChunks_ = 0;
};

}  // namespace tessimar::wavfile
