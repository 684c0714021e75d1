// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavfile/WavWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "buildinfo/BuildInfo.h"
#include "synth/SampleFormat.h"
#include "wavfile/SignalDescription.h"
#include "wavfile/WriteAll.h"

namespace tessimar::wavfile {
namespace {

void StoreLe32(unsigned char* out, uint32_t v) {
  out[0] = static_cast<unsigned char>(v);
  out[1] = static_cast<unsigned char>(v >> 8);
  out[2] = static_cast<unsigned char>(v >> 16);
  out[3] = static_cast<unsigned char>(v >> 24);
}

void StoreLe64(unsigned char* out, uint64_t v) {
  StoreLe32(out, static_cast<uint32_t>(v));
  StoreLe32(out + 4, static_cast<uint32_t>(v >> 32));
}

// A 32-bit count, or 0xFFFFFFFF where it does not fit (RF64's fact chunk).
uint32_t Count32(int64_t v) {
  return v > int64_t{0xFFFFFFFF} ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

void StoreLe16(unsigned char* out, uint16_t v) {
  out[0] = static_cast<unsigned char>(v);
  out[1] = static_cast<unsigned char>(v >> 8);
}

// SOURCE_DATE_EPOCH as a whole number of seconds, when it is one.
bool SourceDateEpoch(std::time_t& out) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr || *text == '\0') return false;
  // strtoll reports overflow only through errno and does not clear it on success, so an older
  // value would look like a failure.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  // Refuses text without digits and text with something after them: "12x" does not count as 12.
  if (errno != 0 || end == text || *end != '\0') return false;
  out = static_cast<std::time_t>(v);
  return true;
}

}  // namespace

std::string SoftwareText() {
  return std::string("Created by Quillmoor's Tessimar - ") + buildinfo::kWebSite;
}

std::string CreationDate() {
  std::time_t t = 0;
  std::tm parts{};
  bool have = false;
  // A given epoch is read as UTC, so the date does not depend on the machine's time zone; the
  // clock below is read as local time. An epoch gmtime_r cannot convert also falls back to the
  // clock.
  if (SourceDateEpoch(t)) {
    have = ::gmtime_r(&t, &parts) != nullptr;
  }
  if (!have) {
    t = std::time(nullptr);
    have = ::localtime_r(&t, &parts) != nullptr;
  }
  // This text stays when neither conversion worked, so a date is written in every case.
  char text[32] = "1970-01-01";
  if (have) std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

WavWriter::WavWriter(int fd, const SignalFormat& format) : fd_(fd), format_(format) {}

WavWriter::~WavWriter() = default;

bool WavWriter::Fail(int err) {
  // Keeps the first error, since later ones tend to be its consequences. Returning false lets
  // callers write "return Fail(...)".
  if (errorNumber_ == 0) errorNumber_ = err;
  return false;
}

bool WavWriter::Put(const void* bytes, std::size_t count) {
  if (errorNumber_ != 0 || cancelled_) return false;
  const int err = WriteAll(fd_, bytes, count);
  if (err != 0) return Fail(err);
  // Advanced only after a complete write, because chunk sizes and size-field offsets are taken
  // from it.
  position_ += static_cast<int64_t>(count);
  return true;
}

bool WavWriter::OpenChunk(const char id[4], const char* type, int64_t size) {
  if (openChunks_ >= 3) return Fail(EINVAL);
  unsigned char head[12];
  std::memcpy(head, id, 4);
  // A placeholder, set when the chunk is closed; the real size when streaming; RF64's RIFF and
  // data chunks say 0xFFFFFFFF, their sizes being in ds64.
  const bool wide = rf64_ && (openChunks_ == 0 || std::memcmp(id, "data", 4) == 0);
  StoreLe32(head + 4, wide ? 0xFFFFFFFFu : streaming_ ? static_cast<uint32_t>(size) : 0);
  std::size_t n = 8;
  if (type != nullptr) {
    std::memcpy(head + 8, type, 4);
    n = 12;
  }
  const int64_t sizeField = position_ + 4;
  if (!Put(head, n)) return false;
  openSizes_[openChunks_] = size;
  openWide_[openChunks_] = wide;
  openSizeFields_[openChunks_++] = sizeField;
  return true;
}

bool WavWriter::CloseChunk() {
  if (errorNumber_ != 0 || cancelled_) return false;
  if (openChunks_ == 0) return Fail(EINVAL);
  --openChunks_;
  const int64_t sizeField = openSizeFields_[openChunks_];
  const int64_t size = position_ - (sizeField + 4);
  const bool wide = openWide_[openChunks_];
  if (!wide && size > int64_t{0xFFFFFFFF}) return Fail(EFBIG);  // a RIFF size field holds 32 bits
  if ((size & 1) != 0) {
    const unsigned char pad = 0;
    if (!Put(&pad, 1)) return false;
  }
  if (streaming_) {
    // The size went out ahead; bytes that do not match it would make a broken file.
    return size == openSizes_[openChunks_] ? true : Fail(EIO);
  }
  if (wide) {
    // The size goes into ds64: the RIFF chunk's at Finish, the data chunk's with it.
    if (openChunks_ == 0) riffBytes_ = size;
    return true;
  }
  unsigned char le[4];
  StoreLe32(le, static_cast<uint32_t>(size));
  const int err = WriteAll(fd_, le, 4, sizeField);
  return err == 0 ? true : Fail(err);
}

int64_t WavWriter::FormatChunkBytes() const {
  // Shared by the header and the size sum in BeginStream, which have to agree.
  return format_.encoding == SampleEncoding::kS16 ? 16 : 40;
}

bool WavWriter::BeginChunks(int64_t riffSize) {
  if (!OpenChunk(rf64_ ? "RF64" : "RIFF", "WAVE", riffSize)) return false;
  if (rf64_) {
    // The 64-bit sizes: written now when streaming, else at Finish (zeros until then).
    if (!OpenChunk("ds64", nullptr, 28)) return false;
    ds64Field_ = position_;
    unsigned char body[28] = {};
    if (streaming_) {
      StoreLe64(body, static_cast<uint64_t>(riffSize));
      StoreLe64(body + 8, static_cast<uint64_t>(declaredDataBytes_));
      StoreLe64(body + 16, static_cast<uint64_t>(declaredDataBytes_ / BytesPerFrame(format_)));
    }
    if (!Put(body, sizeof body) || !CloseChunk()) return false;
  }
  const int64_t formatBytes = FormatChunkBytes();
  if (!OpenChunk("fmt ", nullptr, formatBytes)) return false;
  const auto bytesPerFrame = static_cast<uint32_t>(BytesPerFrame(format_));
  const auto rate = static_cast<uint32_t>(format_.sampleRate);
  const auto bits = static_cast<uint16_t>(ValidBits(format_.encoding));
  unsigned char format[40] = {};
  // Above 16 bits: WAVE_FORMAT_EXTENSIBLE, so that readers take the sub-format, the valid bits
  // and the speaker positions from the header rather than guessing them.
  const bool extensible = formatBytes == 40;
  StoreLe16(format + 0, extensible ? 0xFFFE : 1);
  StoreLe16(format + 2, static_cast<uint16_t>(format_.channels));
  StoreLe32(format + 4, rate);
  StoreLe32(format + 8, rate * bytesPerFrame);
  StoreLe16(format + 12, static_cast<uint16_t>(bytesPerFrame));
  StoreLe16(format + 14, bits);
  if (extensible) {
    StoreLe16(format + 16, 22);                   // bytes of extension that follow
    StoreLe16(format + 18, bits);                 // valid bits per sample: all of the container's
    StoreLe32(format + 20, format_.channelMask);  // the channels' speaker positions
    // Sub-format GUID {0000000X-0000-0010-8000-00AA00389B71}: X = 1 PCM, 3 IEEE float.
    static constexpr unsigned char kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    StoreLe16(format + 24, format_.encoding == SampleEncoding::kF32 ? 3 : 1);
    std::memcpy(format + 26, kGuidTail, sizeof kGuidTail);
  }
  if (!Put(format, static_cast<std::size_t>(formatBytes))) return false;
  if (!CloseChunk()) return false;
  if (format_.encoding == SampleEncoding::kF32) {
    // Float data needs a fact chunk: the frames per channel, corrected at Finish (written from
    // the declared size when streaming).
    if (!OpenChunk("fact", nullptr, 4)) return false;
    factField_ = position_;
    unsigned char frames[4];
    StoreLe32(frames, Count32(declaredDataBytes_ / bytesPerFrame));
    if (!Put(frames, sizeof frames) || !CloseChunk()) return false;
  }
  if (!OpenChunk("data", nullptr, declaredDataBytes_)) return false;
  blocks_.emplace(fd_, position_, !streaming_);
  return true;
}

bool WavWriter::Begin(int64_t expectedDataBytes) {
  rf64_ = expectedDataBytes > kMostRiffDataBytes;
  return BeginChunks(0);
}

bool WavWriter::BeginStream(int64_t dataBytes, std::string_view date, std::string_view software) {
  const auto padded = [](int64_t n) { return n + (n & 1); };
  const int64_t list = 4 + 8 + padded(static_cast<int64_t>(date.size()) + 1) + 8 +
                       padded(static_cast<int64_t>(software.size()) + 1);
  const int64_t fact = format_.encoding == SampleEncoding::kF32 ? 8 + 4 : 0;
  int64_t riff = 4 + (8 + FormatChunkBytes()) + fact + 8 + padded(dataBytes) + 8 + list;
  if (dataBytes < 0 || (dataBytes & 1) != 0) return Fail(EINVAL);
  if (riff > int64_t{0xFFFFFFFF}) {
    rf64_ = true;
    riff += 8 + 28;  // ds64
  }
  streaming_ = true;
  declaredDataBytes_ = dataBytes;
  return BeginChunks(riff);
}

unsigned char* WavWriter::Reserve(std::size_t byteCount) {
  if (errorNumber_ != 0 || cancelled_) return nullptr;
  if (!blocks_) {
    Fail(EINVAL);  // no open data chunk
    return nullptr;
  }
  unsigned char* room = blocks_->Reserve(byteCount);
  // A refusal is the writer thread's failed write (its errno: "File too large", "No space left
  // on device"), or a room larger than a block; either way the writer keeps the reason, as Write
  // does, so the export reports it rather than a failure with no cause.
  if (room == nullptr) Fail(blocks_->error() != 0 ? blocks_->error() : EINVAL);
  return room;
}

bool WavWriter::Write(const unsigned char* bytes, std::size_t byteCount) {
  if (errorNumber_ != 0 || cancelled_) return false;
  if (!blocks_) return Fail(EINVAL);  // no open data chunk
  if (!blocks_->Put(bytes, byteCount)) return Fail(blocks_->error());
  const auto n = static_cast<int64_t>(byteCount);
  dataBytes_ += n;
  position_ += n;
  if (observer_ != nullptr && !observer_->DataWritten(dataBytes_)) {
    cancelled_ = true;
    return false;
  }
  return true;
}

bool WavWriter::PutChunk(const char id[4], std::string_view body) {
  return OpenChunk(id, nullptr, static_cast<int64_t>(body.size())) &&
         Put(body.data(), body.size()) && CloseChunk();
}

// The comment is not written here: it belongs inside the INFO list, which Finish opens later.
bool WavWriter::PutDescription(const SignalDescription& d) {
  if (!d.cues.empty()) {
    if (!PutChunk("cue ", CueChunkBody(d))) return false;
    if (!PutChunk("LIST", AdtlListBody(d))) return false;
  }
  if (d.loop && !PutChunk("smpl", SmplChunkBody(*d.loop, format_.sampleRate))) return false;
  return true;
}

bool WavWriter::Finish(std::string_view date, std::string_view software,
                       const SignalDescription* description) {
  if (errorNumber_ != 0 || cancelled_) return false;
  if (!blocks_) return Fail(EINVAL);
  const int err = blocks_->Flush();
  blocks_.reset();
  if (err != 0) return Fail(err);
  const bool described =
      description != nullptr &&
      (!description->cues.empty() || description->loop || !description->comment.empty());
  if (streaming_ && described) return Fail(EINVAL);  // the sizes were written ahead without it
  if (!CloseChunk()) return false;                   // "data"
  if (factField_ != 0 && !streaming_) {
    unsigned char frames[4];
    StoreLe32(frames, Count32(dataBytes_ / BytesPerFrame(format_)));
    const int factErr = WriteAll(fd_, frames, 4, factField_);
    if (factErr != 0) return Fail(factErr);
  }
  if (described && !PutDescription(*description)) return false;
  const std::string dateZ = std::string(date) + '\0';
  const std::string softwareZ = std::string(software) + '\0';
  const auto padded = [](std::size_t n) { return static_cast<int64_t>(n + (n & 1)); };
  if (!OpenChunk("LIST", "INFO", 4 + 8 + padded(dateZ.size()) + 8 + padded(softwareZ.size()))) {
    return false;
  }
  if (!OpenChunk("ICRD", nullptr, static_cast<int64_t>(dateZ.size())) ||
      !Put(dateZ.data(), dateZ.size()) || !CloseChunk()) {
    return false;
  }
  if (!OpenChunk("ISFT", nullptr, static_cast<int64_t>(softwareZ.size())) ||
      !Put(softwareZ.data(), softwareZ.size()) || !CloseChunk()) {
    return false;
  }
  if (described && !description->comment.empty()) {
    if (!PutChunk("ICMT", std::string(description->comment) + '\0')) return false;
  }
  if (!CloseChunk() || !CloseChunk()) return false;  // "LIST", then "RIFF"
  if (rf64_ && !streaming_) {
    unsigned char body[24];
    StoreLe64(body, static_cast<uint64_t>(riffBytes_));
    StoreLe64(body + 8, static_cast<uint64_t>(dataBytes_));
    StoreLe64(body + 16, static_cast<uint64_t>(dataBytes_ / BytesPerFrame(format_)));
    const int ds64Err = WriteAll(fd_, body, sizeof body, ds64Field_);
    if (ds64Err != 0) return Fail(ds64Err);
  }
  return true;
}

}  // namespace tessimar::wavfile
