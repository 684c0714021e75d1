// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavfile/WavReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>
#include <system_error>

namespace tessimar::wavfile {
namespace {

// Largest metadata chunk read into memory (256 MiB: ten million cues); a larger one is an error
// rather than an allocation as large as the file. Sizes past the file's end are refused first.
constexpr int64_t kMaxMetadataChunk = int64_t{256} << 20;

// Assembled byte by byte, so the host's byte order does not matter and p needs no alignment: 0x44
// 0xAC gives 0xAC44, which is 44100.
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const unsigned char* p) {
  // Each byte is widened before its shift; p[3] << 24 computed as int would reach the sign bit for
  // bytes from 0x80 up.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Plain char may be signed, so the parsers read through unsigned char: a byte 0xFF must widen to
// 255, not to -1.
const unsigned char* U(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// A chunk id as shown in messages: printable ASCII kept, anything else as "?".
std::string IdText(std::string_view id) {
  std::string s;
  // Bytes from 0x80 up fail one of the two tests whether char is signed or not, so they too become
  // "?".
  for (const char c : id) s.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  return s;
}

// Text up to its first zero byte.
std::string ZeroEnded(std::string_view s) {
  // A text without a zero byte is taken whole, so a missing terminator is not an error.
  const std::size_t end = s.find('\0');
  return std::string(s.substr(0, end == std::string_view::npos ? s.size() : end));
}

// Where the bytes come from: a file by pread, or memory.
class Source {
 public:
  virtual ~Source() = default;
  virtual int64_t size() const = 0;
  // Reads exactly count bytes at offset (within size(), checked by the caller); "" or an error.
  virtual std::string Read(int64_t offset, int64_t count, std::string& out) const = 0;
};

// Holds a view, not a copy: the bytes must outlive it. Read copies the requested part into out.
class MemorySource final : public Source {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  int64_t size() const override { return static_cast<int64_t>(bytes_.size()); }
  std::string Read(int64_t offset, int64_t count, std::string& out) const override {
    // substr would shorten a count that runs past the end, so "exactly count bytes" rests on the
    // caller's range check.
    out.assign(bytes_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count)));
    return {};
  }

 private:
  std::string_view bytes_;
};

// Borrows the descriptor; the ReadOnlyFile in the calling function closes it. size_ is what fstat
// reported, so a file that shrinks afterwards shows up in Read.
class FileSource final : public Source {
 public:
  FileSource(int fd, int64_t size) : fd_(fd), size_(size) {}
  int64_t size() const override { return size_; }
  std::string Read(int64_t offset, int64_t count, std::string& out) const override {
    out.resize(static_cast<std::size_t>(count));
    int64_t done = 0;
    // pread may deliver fewer bytes than asked, hence the loop. It takes its own offset, so the
    // descriptor's file position plays no part.
    while (done < count) {
      const ssize_t n = ::pread(fd_, out.data() + done, static_cast<std::size_t>(count - done),
                                static_cast<off_t>(offset + done));
      if (n < 0) {
        // A signal that interrupts the call before it has read anything is no failure; the same
        // range is asked for again.
        if (errno == EINTR) continue;
        return std::system_category().message(errno);
      }
      // End of file before count is reached. Without this test the loop would repeat forever,
      // since done no longer grows.
      if (n == 0) return "the file ended early";
      done += n;
    }
    return {};
  }

 private:
  int fd_ = -1;
  int64_t size_ = 0;
};

std::string At(std::string_view id, int64_t offset) {
  return "chunk \"" + IdText(id) + "\" at byte " + std::to_string(offset);
}

// offset serves only the messages. Fields are stored before they are judged, so f is to be used
// only when the result is empty.
std::string ReadFormat(std::string_view body, int64_t offset, WavFormat& f) {
  if (body.size() < 16) {
    return At("fmt ", offset) + ": " + std::to_string(body.size()) +
           " bytes, a wave format needs at least 16";
  }
  const unsigned char* p = U(body);
  f.formatTag = Le16(p);
  f.channels = Le16(p + 2);
  f.sampleRate = Le32(p + 4);
  f.bytesPerSecond = Le32(p + 8);
  f.blockAlign = Le16(p + 12);
  f.bitsPerSample = Le16(p + 14);
  // WAVE_FORMAT_EXTENSIBLE: the sub-format GUID's first two bytes hold the format tag, and
  // the valid bits may be fewer than the container's (left-justified in it).
  uint16_t tag = f.formatTag;
  f.validBits = f.bitsPerSample;
  // An extensible header under 40 bytes has no complete sub-format; tag then stays 0xFFFE and is
  // refused below. In an accepted one f.formatTag still reads 0xFFFE, so floatSamples is what
  // tells the sample kind.
  if (f.formatTag == 0xFFFE && body.size() >= 40) {
    tag = Le16(p + 24);
    const uint16_t valid = Le16(p + 18);
    // Zero or a count above the container's width is ignored. With 24 valid bits in 32, validBits
    // becomes 24 while bitsPerSample stays 32 and still sets the distance between samples.
    if (valid != 0 && valid <= f.bitsPerSample) f.validBits = valid;
  }
  if (tag != 1 && tag != 3) {
    return "not integer PCM or float samples (format tag " + std::to_string(tag) + ")";
  }
  f.floatSamples = tag == 3;
  if (f.floatSamples && f.bitsPerSample != 32 && f.bitsPerSample != 64) {
    return At("fmt ", offset) + ": float samples of " + std::to_string(f.bitsPerSample) +
           " bits (32 or 64 are read)";
  }
  // Later arithmetic depends on what passes here: samples are whole bytes and blockAlign is at
  // least 1, so it can be a divisor. Two channels of 24 bits must give a block align of 2 * 3 = 6.
  if (f.channels == 0 || f.sampleRate == 0 || f.bitsPerSample == 0 || f.bitsPerSample > 64 ||
      (!f.floatSamples && f.bitsPerSample > 32) || f.bitsPerSample % 8 != 0 ||
      f.blockAlign != f.channels * (f.bitsPerSample / 8)) {
    return At("fmt ", offset) + ": inconsistent format (" + std::to_string(f.channels) +
           " channels, " + std::to_string(f.bitsPerSample) + " bits, block align " +
           std::to_string(f.blockAlign) + ", " + std::to_string(f.sampleRate) + " Hz)";
  }
  return {};
}

// Walks the subchunks of a LIST body (after its 4-byte type); calls each(id, body, offset).
template <typename Each>
std::string WalkList(std::string_view body, int64_t bodyOffset, Each each) {
  // The caller has made sure that the 4-byte type is there. A body of just those 4 bytes is an
  // empty list and succeeds without calling each.
  std::size_t pos = 4;
  while (pos < body.size()) {
    const int64_t at = bodyOffset + static_cast<int64_t>(pos);
    if (body.size() - pos < 8)
      return "list at byte " + std::to_string(bodyOffset - 8) + ": subchunk header at byte " +
             std::to_string(at) + " cut short";
    const std::string_view id = body.substr(pos, 4);
    const uint32_t size = Le32(U(body) + pos + 4);
    // The header test above keeps the subtraction from wrapping. In a 20-byte body with pos at 4,
    // 20 - 4 - 8 leaves room for 8 bytes.
    if (size > body.size() - pos - 8) {
      return At(id, at) + ": " + std::to_string(size) + " bytes run past the end of its list";
    }
    // An error from each ends the walk and is handed up unchanged.
    if (const std::string e = each(id, body.substr(pos + 8, size), at); !e.empty()) return e;
    pos += 8 + size;
    // The pad byte is not part of size: a subchunk of 11 bytes takes 8 + 11 + 1 = 20 in the list.
    if ((size & 1) != 0) {
      if (pos >= body.size())
        return At(id, at) + ": odd size " + std::to_string(size) + " without its pad byte";
      ++pos;
    }
  }
  return {};
}

uint64_t Le64(const unsigned char* p) {
  return static_cast<uint64_t>(Le32(p)) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}

// The 32-bit size an RF64 file writes where the real one is in ds64.
constexpr uint32_t kSizeInDs64 = 0xFFFFFFFF;
// Most entries in ds64's table of chunk sizes: a file holds a few chunks too large for 32 bits
// (none, as export writes it); a longer table is damage, not a reason to fill memory.
constexpr uint32_t kMostDs64Table = 4096;
// Chunks looked at for a ds64 that is not first, before saying there is none.
constexpr int kMostChunksBeforeDs64 = 1024;

// What an RF64 file's ds64 chunk says: the 64-bit RIFF and data sizes, the sample count and the
// table of other chunks' sizes (id, size).
struct Ds64 {
  uint64_t riffSize = 0;
  uint64_t dataSize = 0;
  uint64_t sampleCount = 0;
  std::map<std::string, uint64_t> table;
};

// An RF64 file whose first chunk (at byte 12) is not ds64: says whether a ds64 comes later or
// none at all, looking at the headers of at most kMostChunksBeforeDs64 chunks.
std::string NoDs64First(const Source& src) {
  int64_t pos = 12;
  for (int i = 0; i < kMostChunksBeforeDs64 && src.size() - pos >= 8; ++i) {
    std::string head;
    if (std::string e = src.Read(pos, 8, head); !e.empty()) return e;
    if (head.compare(0, 4, "ds64") == 0) {
      return At("ds64", pos) +
             ": not the first chunk (byte 12), where an RF64 file keeps its "
             "64-bit sizes";
    }
    const uint32_t size = Le32(U(head) + 4);
    if (size == kSizeInDs64) break;  // its real size is in the ds64 that is missing
    pos += 8 + int64_t{size} + (size & 1);
  }
  return "an RF64 file without a \"ds64\" chunk (it holds the file's 64-bit sizes)";
}

// The ds64 chunk at byte 12 of an RF64 file, into ds; "" or what is wrong with it.
std::string ReadDs64(const Source& src, Ds64& ds) {
  if (src.size() < 20) return NoDs64First(src);
  std::string head;
  if (std::string e = src.Read(12, 8, head); !e.empty()) return e;
  if (head.compare(0, 4, "ds64") != 0) return NoDs64First(src);
  const int64_t size = Le32(U(head) + 4);
  if (size < 28) {
    return At("ds64", 12) + ": " + std::to_string(size) + " bytes, under the 28 of its sizes";
  }
  if (size > src.size() - 20) {
    return At("ds64", 12) + ": " + std::to_string(size) + " bytes run past the end of the file (" +
           std::to_string(src.size()) + " bytes)";
  }
  // Only the sizes and the table are read: bytes after them (a writer's room to grow) are not.
  std::string body;
  if (std::string e = src.Read(20, 28, body); !e.empty()) return e;
  const unsigned char* p = U(body);
  ds.riffSize = Le64(p);
  ds.dataSize = Le64(p + 8);
  ds.sampleCount = Le64(p + 16);
  const uint32_t count = Le32(p + 24);
  if (static_cast<uint64_t>(count) * 12 > static_cast<uint64_t>(size - 28)) {
    return At("ds64", 12) + ": a table of " + std::to_string(count) + " chunk sizes does not fit " +
           std::to_string(size) + " bytes";
  }
  if (count > kMostDs64Table) {
    return At("ds64", 12) + ": a table of " + std::to_string(count) +
           " chunk sizes, more than any file needs";
  }
  std::string table;
  if (std::string e = src.Read(48, int64_t{count} * 12, table); !e.empty()) return e;
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* t = U(table) + 12 * i;
    ds.table.emplace(std::string(reinterpret_cast<const char*>(t), 4), Le64(t + 4));
  }
  return {};
}

// A chunk's size: its 32-bit field, or in an RF64 file, where that says kSizeInDs64, the size
// ds64 gives (the data chunk's, or the table's for another chunk). A 32-bit size that is not
// kSizeInDs64 must agree with ds64's own for that chunk.
std::string ChunkSize(std::string_view id, int64_t pos, uint32_t field, const Ds64* ds,
                      uint64_t& size, bool& fromDs64) {
  size = field;
  fromDs64 = false;
  if (ds == nullptr) return {};
  std::optional<uint64_t> wide;
  if (id == "data") {
    wide = ds->dataSize;
  } else if (const auto it = ds->table.find(std::string(id)); it != ds->table.end()) {
    wide = it->second;
  }
  if (field == kSizeInDs64) {
    if (wide) size = *wide;
    fromDs64 = wide.has_value();
    return {};
  }
  if (wide && *wide != field) {
    return At(id, pos) + ": size " + std::to_string(field) + ", but ds64 says " +
           std::to_string(*wide);
  }
  return {};
}

std::string ReadAll(const Source& src, WavFileInfo& out) {
  out = WavFileInfo{};
  out.fileBytes = src.size();
  if (src.size() < 12) return "not a RIFF/WAVE file: " + std::to_string(src.size()) + " bytes";
  std::string head;
  if (std::string e = src.Read(0, 12, head); !e.empty()) return e;
  const bool rf64 = head.compare(0, 4, "RF64") == 0;
  if ((!rf64 && head.compare(0, 4, "RIFF") != 0) || head.compare(8, 4, "WAVE") != 0) {
    return "not a RIFF/WAVE file (it starts with \"" + IdText(head.substr(0, 4)) + "\" .. \"" +
           IdText(head.substr(8, 4)) + "\")";
  }
  out.rf64 = rf64;
  // RF64 (files past 4 GiB): the RIFF and data sizes, and any other chunk's that does not fit
  // 32 bits, are in the ds64 chunk that comes first.
  Ds64 ds;
  if (rf64) {
    if (std::string e = ReadDs64(src, ds); !e.empty()) return e;
  }
  const uint32_t riffField = Le32(U(head) + 4);
  uint64_t riffSize = riffField;
  if (rf64 && riffField == kSizeInDs64) {
    riffSize = ds.riffSize;
  } else if (rf64 && riffField != ds.riffSize) {
    return "RF64 size " + std::to_string(riffField) + ", but ds64 says " +
           std::to_string(ds.riffSize);
  }
  const std::string riffName = rf64 ? "RF64 size (from ds64) " : "RIFF size ";
  if (riffSize < 4) return riffName + std::to_string(riffSize) + " is too small";
  // Chunks are walked up to the end of the RIFF chunk or of the file, whichever comes first, so
  // that a cut-off file names the chunk it cut; a RIFF size past the end is checked after.
  const bool riffPastEnd = riffSize > static_cast<uint64_t>(src.size() - 8);
  const int64_t end = riffPastEnd ? src.size() : 8 + static_cast<int64_t>(riffSize);

  bool haveFormat = false;
  bool haveData = false;
  std::map<uint32_t, std::string> labels;
  int64_t pos = 12;
  while (pos < end) {
    if (end - pos < 8) {
      return "chunk header at byte " + std::to_string(pos) + " cut short (" +
             std::to_string(end - pos) + " of 8 bytes)";
    }
    std::string chunkHead;
    if (std::string e = src.Read(pos, 8, chunkHead); !e.empty()) return e;
    const std::string id = chunkHead.substr(0, 4);
    const uint32_t field = Le32(U(chunkHead) + 4);
    uint64_t wide = field;
    bool fromDs64 = false;
    if (std::string e = ChunkSize(id, pos, field, rf64 ? &ds : nullptr, wide, fromDs64);
        !e.empty()) {
      return e;
    }
    if (wide > static_cast<uint64_t>(end - pos - 8)) {
      return At(id, pos) + ": " + std::to_string(wide) + " bytes" +
             (fromDs64 ? " (its size from ds64)" : "") + " run past the end of the " +
             (end == src.size() ? "file (" + std::to_string(src.size()) + " bytes)"
                                : "RIFF chunk (byte " + std::to_string(end) + ")");
    }
    const int64_t size = static_cast<int64_t>(wide);
    if ((size & 1) != 0 && pos + 8 + size >= end) {
      return At(id, pos) + ": odd size " + std::to_string(size) + " without its pad byte";
    }
    out.chunks.push_back(id);
    const int64_t bodyAt = pos + 8;
    if (id == "data") {
      if (haveData) return At(id, pos) + ": a second data chunk";
      haveData = true;
      out.dataOffset = bodyAt;
      out.dataBytes = size;
    } else if (id == "fmt " || id == "cue " || id == "LIST" || id == "smpl") {
      if (size > kMaxMetadataChunk) {
        return At(id, pos) + ": " + std::to_string(size) + " bytes, more than any reader needs";
      }
      std::string body;
      if (std::string e = src.Read(bodyAt, size, body); !e.empty()) return e;
      const unsigned char* p = U(body);
      if (id == "fmt ") {
        if (haveFormat) return At(id, pos) + ": a second format chunk";
        haveFormat = true;
        if (std::string e = ReadFormat(body, pos, out.format); !e.empty()) return e;
      } else if (id == "cue ") {
        if (size < 4) return At(id, pos) + ": no room for its count";
        const uint32_t count = Le32(p);
        if ((static_cast<uint64_t>(count) * 24) > static_cast<uint64_t>(size - 4)) {
          return At(id, pos) + ": " + std::to_string(count) + " cues do not fit " +
                 std::to_string(size) + " bytes";
        }
        for (uint32_t i = 0; i < count; ++i) {
          const unsigned char* c = p + 4 + 24 * i;
          out.cues.push_back({Le32(c), Le32(c + 20), {}});
        }
      } else if (id == "smpl") {
        if (size < 36) return At(id, pos) + ": " + std::to_string(size) + " bytes, under 36";
        const uint32_t count = Le32(p + 28);
        if (static_cast<uint64_t>(count) * 24 > static_cast<uint64_t>(size - 36)) {
          return At(id, pos) + ": " + std::to_string(count) + " loops do not fit " +
                 std::to_string(size) + " bytes";
        }
        for (uint32_t i = 0; i < count; ++i) {
          const unsigned char* l = p + 36 + 24 * i;
          out.loops.push_back({Le32(l + 4), Le32(l + 8), Le32(l + 12), Le32(l + 20)});
        }
      } else if (size >= 4) {  // LIST
        const std::string_view type(body.data(), 4);
        const std::string_view all(body);
        std::string e;
        if (type == "INFO") {
          e = WalkList(all, bodyAt, [&](std::string_view sub, std::string_view text, int64_t) {
            out.info.emplace_back(IdText(sub), ZeroEnded(text));
            return std::string();
          });
        } else if (type == "adtl") {
          e = WalkList(all, bodyAt, [&](std::string_view sub, std::string_view text, int64_t at) {
            if (sub != "labl") return std::string();
            if (text.size() < 4) return At(sub, at) + ": no room for its cue id";
            labels[Le32(U(text))] = ZeroEnded(text.substr(4));
            return std::string();
          });
        }
        if (!e.empty()) return e;
      } else {
        return At(id, pos) + ": no room for its list type";
      }
    }
    pos = bodyAt + size + (size & 1);
  }
  if (riffPastEnd) {
    return riffName + std::to_string(riffSize) + " runs past the end of the file (" +
           std::to_string(src.size()) + " bytes)";
  }
  if (!haveFormat) return "no format (\"fmt \") chunk";
  if (!haveData) return "no \"data\" chunk";
  if (out.dataBytes % out.format.blockAlign != 0) {
    return "data chunk of " + std::to_string(out.dataBytes) + " bytes is not whole frames of " +
           std::to_string(out.format.blockAlign) + " bytes";
  }
  out.frames = out.dataBytes / out.format.blockAlign;
  // ds64's sample count is the frames of the data chunk; 0 where a writer leaves it out.
  if (rf64 && ds.sampleCount != 0 && ds.sampleCount != static_cast<uint64_t>(out.frames)) {
    return "ds64 says " + std::to_string(ds.sampleCount) + " frames, the data chunk holds " +
           std::to_string(out.frames);
  }
  for (WavCuePoint& cue : out.cues) {
    if (const auto it = labels.find(cue.id); it != labels.end()) cue.label = it->second;
  }
  return {};
}

}  // namespace

std::optional<std::string> WavFileInfo::Info(std::string_view id) const {
  // The first match wins when an id occurs more than once.
  for (const auto& [key, text] : info) {
    if (key == id) return text;
  }
  return std::nullopt;
}

std::string ReadWavBytes(std::string_view bytes, WavFileInfo& out) {
  return ReadAll(MemorySource(bytes), out);
}

namespace {

// One stored sample at p as -1 .. 1 (integers by their container's full scale).
float Normalized(const unsigned char* p, const WavFormat& f) {
  // Floats pass through unscaled and unclipped, so values beyond -1 .. 1 are possible. 64-bit ones
  // are narrowed and lose precision.
  if (f.floatSamples) {
    if (f.bitsPerSample == 32) {
      const uint32_t bits = Le32(p);
      float v = 0.0F;
      // memcpy carries the bit pattern over; a pointer cast would break the aliasing rules.
      std::memcpy(&v, &bits, sizeof v);
      return v;
    }
    const uint64_t bits =
        static_cast<uint64_t>(Le32(p)) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
    double v = 0.0;
    std::memcpy(&v, &bits, sizeof v);
    return static_cast<float>(v);
  }
  // validBits plays no part: samples with fewer valid bits are left-justified, so the container's
  // full scale is the right divisor for them too.
  switch (f.bitsPerSample) {
    case 8: return (static_cast<float>(p[0]) - 128.0F) / 128.0F;  // unsigned, 128 is zero
    // -32768 gives -1 and 32767 gives about 0.99997.
    case 16: return static_cast<float>(static_cast<int16_t>(Le16(p))) / 32768.0F;
    case 24: {
      // The three bytes go into the top of the word, so the sample's sign bit becomes the word's.
      // FF FF FF turns into 0xFFFFFF00, that is -256, and gives -256 / 2^31 = -2^-23.
      const uint32_t u = static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                         static_cast<uint32_t>(p[2]) << 24;
      return static_cast<float>(static_cast<int32_t>(u)) / 2147483648.0F;
    }
    default: return static_cast<float>(static_cast<int32_t>(Le32(p))) / 2147483648.0F;
  }
}

}  // namespace

namespace {

// What a path that is not a regular file is, for the message that refuses it.
std::string KindText(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "of another kind";
}

// A regular file opened for reading, closed when it goes out of scope, with what fstat says of
// it. Anything else is refused before a read: a FIFO with no writer would block for ever, and a
// device may never end. The path is looked at first (stat opens nothing), and the file is opened
// with O_NONBLOCK and looked at again, so that a FIFO put in its place in between does not block
// the open either; O_NONBLOCK is cleared once the file is known to be regular.
struct ReadOnlyFile {
  int fd = -1;
  struct stat st {};
  ~ReadOnlyFile() {
    if (fd >= 0) ::close(fd);
  }
  // "" once open and known to be a regular file; otherwise the reason in words, without the
  // path (the caller names it).
  std::string Open(const std::filesystem::path& path) {
    if (::stat(path.c_str(), &st) != 0) return std::system_category().message(errno);
    if (!S_ISREG(st.st_mode)) return "not a regular file (" + KindText(st.st_mode) + ")";
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::system_category().message(errno);
    if (::fstat(fd, &st) != 0) return std::system_category().message(errno);
    if (!S_ISREG(st.st_mode)) return "not a regular file (" + KindText(st.st_mode) + ")";
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      return std::system_category().message(errno);
    }
    return {};
  }
};

}  // namespace

std::string ReadWavSamples(const std::filesystem::path& path, const WavFileInfo& info,
                           int64_t firstFrame, int64_t frames, std::vector<float>& out) {
  const WavFormat& f = info.format;
  out.clear();
  if (firstFrame < 0 || frames < 0 || firstFrame > info.frames) {
    return "frames " + std::to_string(firstFrame) + " .. are outside the file's " +
           std::to_string(info.frames);
  }
  frames = std::min(frames, info.frames - firstFrame);
  ReadOnlyFile file;
  if (std::string error = file.Open(path); !error.empty()) return error;
  const int fd = file.fd;
  const struct stat& st = file.st;
  if (static_cast<int64_t>(st.st_size) < info.dataOffset + info.dataBytes) {
    return "shorter than when its chunks were read";
  }
  const FileSource source(fd, static_cast<int64_t>(st.st_size));
  out.resize(static_cast<std::size_t>(frames) * f.channels);
  const int32_t bytes = f.bitsPerSample / 8;
  // About 1 MiB of the data chunk at a time.
  const int64_t framesPerRead = std::max<int64_t>(1, (int64_t{1} << 20) / f.blockAlign);
  std::string chunk;
  for (int64_t done = 0; done < frames; done += framesPerRead) {
    const int64_t n = std::min(framesPerRead, frames - done);
    if (std::string error = source.Read(info.dataOffset + (firstFrame + done) * f.blockAlign,
                                        n * f.blockAlign, chunk);
        !error.empty()) {
      return error;
    }
    const unsigned char* p = U(chunk);
    float* o = out.data() + done * f.channels;
    for (int64_t i = 0; i < n * f.channels; ++i) o[i] = Normalized(p + i * bytes, f);
  }
  return {};
}

std::string ReadWavFile(const std::filesystem::path& path, WavFileInfo& out) {
  ReadOnlyFile file;
  if (std::string error = file.Open(path); !error.empty()) return error;
  const int fd = file.fd;
  const struct stat& st = file.st;
  return ReadAll(FileSource(fd, static_cast<int64_t>(st.st_size)), out);
}

}  // namespace tessimar::wavfile
