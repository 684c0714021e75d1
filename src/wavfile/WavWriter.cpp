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

void StoreLe16(unsigned char* out, uint16_t v) {
  out[0] = static_cast<unsigned char>(v);
  out[1] = static_cast<unsigned char>(v >> 8);
}

// SOURCE_DATE_EPOCH as a whole number of seconds, when it is one.
bool SourceDateEpoch(std::time_t& out) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr || *text == '\0') return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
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
  if (SourceDateEpoch(t)) {
    have = ::gmtime_r(&t, &parts) != nullptr;
  }
  if (!have) {
    t = std::time(nullptr);
    have = ::localtime_r(&t, &parts) != nullptr;
  }
  char text[32] = "1970-01-01";
  if (have) std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

WavWriter::WavWriter(int fd) : fd_(fd) {}

WavWriter::~WavWriter() = default;

bool WavWriter::Fail(int err) {
  if (errorNumber_ == 0) errorNumber_ = err;
  return false;
}

bool WavWriter::Put(const void* bytes, std::size_t count) {
  if (errorNumber_ != 0 || cancelled_) return false;
  const int err = WriteAll(fd_, bytes, count);
  if (err != 0) return Fail(err);
  position_ += static_cast<int64_t>(count);
  return true;
}

bool WavWriter::OpenChunk(const char id[4], const char* type, int64_t size) {
  if (openChunks_ >= 3) return Fail(EINVAL);
  unsigned char head[12];
  std::memcpy(head, id, 4);
  // A placeholder, set when the chunk is closed; the real size when streaming.
  StoreLe32(head + 4, streaming_ ? static_cast<uint32_t>(size) : 0);
  std::size_t n = 8;
  if (type != nullptr) {
    std::memcpy(head + 8, type, 4);
    n = 12;
  }
  const int64_t sizeField = position_ + 4;
  if (!Put(head, n)) return false;
  openSizes_[openChunks_] = size;
  openSizeFields_[openChunks_++] = sizeField;
  return true;
}

bool WavWriter::CloseChunk() {
  if (errorNumber_ != 0 || cancelled_) return false;
  if (openChunks_ == 0) return Fail(EINVAL);
  --openChunks_;
  const int64_t sizeField = openSizeFields_[openChunks_];
  const int64_t size = position_ - (sizeField + 4);
  if (size > int64_t{0xFFFFFFFF}) return Fail(EFBIG);  // a RIFF size field holds 32 bits
  if ((size & 1) != 0) {
    const unsigned char pad = 0;
    if (!Put(&pad, 1)) return false;
  }
  if (streaming_) {
    // The size went out ahead; bytes that do not match it would make a broken file.
    return size == openSizes_[openChunks_] ? true : Fail(EIO);
  }
  unsigned char le[4];
  StoreLe32(le, static_cast<uint32_t>(size));
  const int err = WriteAll(fd_, le, 4, sizeField);
  return err == 0 ? true : Fail(err);
}

bool WavWriter::BeginChunks(int64_t riffSize) {
  if (!OpenChunk("RIFF", "WAVE", riffSize)) return false;
  if (!OpenChunk("fmt ", nullptr, 16)) return false;
  unsigned char format[16];
  StoreLe16(format + 0, 1);  // PCM
  StoreLe16(format + 2, static_cast<uint16_t>(kChannels));
  StoreLe32(format + 4, static_cast<uint32_t>(kSampleRate));
  StoreLe32(format + 8, static_cast<uint32_t>(kBytesPerSecond));
  StoreLe16(format + 12, static_cast<uint16_t>(kBytesPerFrame));
  StoreLe16(format + 14, 16);
  if (!Put(format, sizeof format)) return false;
  if (!CloseChunk()) return false;
  if (!OpenChunk("data", nullptr, declaredDataBytes_)) return false;
  blocks_.emplace(fd_, position_, !streaming_);
  return true;
}

bool WavWriter::Begin() { return BeginChunks(0); }

bool WavWriter::BeginStream(int64_t dataBytes, std::string_view date, std::string_view software) {
  const auto padded = [](int64_t n) { return n + (n & 1); };
  const int64_t list = 4 + 8 + padded(static_cast<int64_t>(date.size()) + 1) + 8 +
                       padded(static_cast<int64_t>(software.size()) + 1);
  const int64_t riff = 4 + (8 + 16) + 8 + padded(dataBytes) + 8 + list;
  if (dataBytes < 0 || (dataBytes & 1) != 0) return Fail(EINVAL);
  if (riff > int64_t{0xFFFFFFFF}) return Fail(EFBIG);
  streaming_ = true;
  declaredDataBytes_ = dataBytes;
  return BeginChunks(riff);
}

int16_t* WavWriter::Reserve(std::size_t valueCount) {
  if (errorNumber_ != 0 || cancelled_ || !blocks_) return nullptr;
  return blocks_->Reserve(valueCount);
}

bool WavWriter::WriteSamples(const int16_t* values, std::size_t valueCount) {
  if (errorNumber_ != 0 || cancelled_) return false;
  if (!blocks_) return Fail(EINVAL);  // no open data chunk
  if (!blocks_->Put(values, valueCount)) return Fail(blocks_->error());
  const auto bytes = static_cast<int64_t>(valueCount * sizeof(int16_t));
  dataBytes_ += bytes;
  position_ += bytes;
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

bool WavWriter::PutDescription(const SignalDescription& d) {
  if (!d.cues.empty()) {
    if (!PutChunk("cue ", CueChunkBody(d))) return false;
    if (!PutChunk("LIST", AdtlListBody(d))) return false;
  }
  if (d.loop && !PutChunk("smpl", SmplChunkBody(*d.loop))) return false;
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
  return CloseChunk() && CloseChunk();  // "LIST", then "RIFF"
}

}  // namespace tessimar::wavfile
