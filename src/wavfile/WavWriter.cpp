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

// Writes all count bytes, at offset when one is given (pwrite: the file position stays), else at
// the present position; retries short writes and EINTR. Returns 0 or the errno of the failure.
int WriteAll(int fd, const unsigned char* bytes, std::size_t count,
             std::optional<int64_t> offset = std::nullopt) {
  while (count > 0) {
    const ssize_t n = offset ? ::pwrite(fd, bytes, count, static_cast<off_t>(*offset))
                             : ::write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes += n;
    count -= static_cast<std::size_t>(n);
    if (offset) *offset += n;
  }
  return 0;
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

bool WavWriter::Put(const void* bytes, std::size_t count) {
  if (errorNumber_ != 0 || cancelled_) return false;
  const int err = WriteAll(fd_, static_cast<const unsigned char*>(bytes), count);
  if (err != 0) {
    errorNumber_ = err;
    return false;
  }
  position_ += static_cast<int64_t>(count);
  return true;
}

bool WavWriter::OpenChunk(const char id[4], const char* type) {
  if (openChunks_ >= 3) {
    errorNumber_ = EINVAL;
    return false;
  }
  unsigned char head[12];
  std::memcpy(head, id, 4);
  StoreLe32(head + 4, 0);  // placeholder, set when the chunk is closed
  std::size_t n = 8;
  if (type != nullptr) {
    std::memcpy(head + 8, type, 4);
    n = 12;
  }
  const int64_t sizeField = position_ + 4;
  if (!Put(head, n)) return false;
  openSizeFields_[openChunks_++] = sizeField;
  return true;
}

bool WavWriter::CloseChunk() {
  if (errorNumber_ != 0 || cancelled_) return false;
  if (openChunks_ == 0) {
    errorNumber_ = EINVAL;
    return false;
  }
  const int64_t sizeField = openSizeFields_[--openChunks_];
  const int64_t size = position_ - (sizeField + 4);
  if (size > int64_t{0xFFFFFFFF}) {
    errorNumber_ = EFBIG;  // a RIFF size field holds 32 bits
    return false;
  }
  if ((size & 1) != 0) {
    const unsigned char pad = 0;
    if (!Put(&pad, 1)) return false;
  }
  unsigned char le[4];
  StoreLe32(le, static_cast<uint32_t>(size));
  const int err = WriteAll(fd_, le, 4, sizeField);
  if (err != 0) {
    errorNumber_ = err;
    return false;
  }
  return true;
}

bool WavWriter::Begin() {
  if (!OpenChunk("RIFF", "WAVE")) return false;
  if (!OpenChunk("fmt ", nullptr)) return false;
  unsigned char format[16];
  StoreLe16(format + 0, 1);  // PCM
  StoreLe16(format + 2, static_cast<uint16_t>(kChannels));
  StoreLe32(format + 4, static_cast<uint32_t>(kSampleRate));
  StoreLe32(format + 8, static_cast<uint32_t>(kBytesPerSecond));
  StoreLe16(format + 12, static_cast<uint16_t>(kBytesPerFrame));
  StoreLe16(format + 14, 16);
  if (!Put(format, sizeof format)) return false;
  if (!CloseChunk()) return false;
  return OpenChunk("data", nullptr);
}

void WavWriter::StartWriteback() {
#ifdef __linux__
  // Hand written pages to the disk as the export goes, so that the final sync has little left
  // to do and the disk works while the next samples are computed. Advisory: errors are left to
  // the writes and the sync, which are checked.
  if (position_ - writebackFrom_ >= kWritebackBytes) {
    ::sync_file_range(fd_, writebackFrom_, position_ - writebackFrom_, SYNC_FILE_RANGE_WRITE);
    writebackFrom_ = position_;
  }
#endif
}

bool WavWriter::WriteSamples(const int16_t* values, std::size_t valueCount) {
  if (errorNumber_ != 0 || cancelled_) return false;
  const std::size_t bytes = valueCount * sizeof(int16_t);
  if constexpr (std::endian::native == std::endian::little) {
    if (!Put(values, bytes)) return false;
  } else {
    // Swap in slices so that no buffer of the whole block is needed.
    unsigned char slice[4096];
    std::size_t done = 0;
    while (done < valueCount) {
      const std::size_t n = std::min<std::size_t>(valueCount - done, sizeof slice / 2);
      for (std::size_t i = 0; i < n; ++i) {
        StoreLe16(slice + 2 * i, static_cast<uint16_t>(values[done + i]));
      }
      if (!Put(slice, 2 * n)) return false;
      done += n;
    }
  }
  dataBytes_ += static_cast<int64_t>(bytes);
  StartWriteback();
  if (observer_ != nullptr && !observer_->DataWritten(dataBytes_)) {
    cancelled_ = true;
    return false;
  }
  return true;
}

bool WavWriter::PutChunk(const char id[4], std::string_view body) {
  return OpenChunk(id, nullptr) && Put(body.data(), body.size()) && CloseChunk();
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
  if (!CloseChunk()) return false;  // "data"
  if (description != nullptr && !PutDescription(*description)) return false;
  if (!OpenChunk("LIST", "INFO")) return false;
  const std::string dateZ = std::string(date) + '\0';
  if (!OpenChunk("ICRD", nullptr) || !Put(dateZ.data(), dateZ.size()) || !CloseChunk()) {
    return false;
  }
  const std::string softwareZ = std::string(software) + '\0';
  if (!OpenChunk("ISFT", nullptr) || !Put(softwareZ.data(), softwareZ.size()) || !CloseChunk()) {
    return false;
  }
  if (description != nullptr && !description->comment.empty()) {
    if (!PutChunk("ICMT", std::string(description->comment) + '\0')) return false;
  }
  return CloseChunk() && CloseChunk();  // "LIST", then "RIFF"
}

}  // namespace tessimar::wavfile
