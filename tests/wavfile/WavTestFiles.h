// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Real files in a private scratch folder, and little-endian readers for checking their bytes.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tessimar::testing {

// A fresh folder under TMPDIR (or /tmp), removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessimar-wav-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer ending in a
    // null byte. On failure path_ stays empty.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) != nullptr) path_ = buf.data();
  }
  ~ScratchFolder() {
    std::error_code ec;
    // Deleting entries needs write and search rights on the folder, so the owner bits are added
    // back in case a test took them away. The error_code overloads report failure without throwing
    // out of the destructor.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would delete the same folder a second time, while the other object still used it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Names in the folder, sorted: shows a stray temporary file.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
      names.push_back(e.path().filename().string());
    }
    // directory_iterator gives no fixed order, so sorting lets tests compare against a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

// A file that cannot be opened gives an empty vector, just as an empty file does.
inline std::vector<unsigned char> ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Bytes 44 AC 00 00 give 0xAC44, or 44100. Each byte is widened before its shift so the top one
// cannot overflow int, and at() throws past the end.
inline uint32_t Le32(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<uint32_t>(b.at(at)) | static_cast<uint32_t>(b.at(at + 1)) << 8 |
         static_cast<uint32_t>(b.at(at + 2)) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}
inline uint16_t Le16(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
// The range is unchecked, unlike in Le32: at + n must not exceed b.size().
inline std::string Text(const std::vector<unsigned char>& b, std::size_t at, std::size_t n) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                     b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

inline mode_t ModeOf(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  // The mask drops the file type bits, so a regular file with st_mode 0100644 gives 0644.
  return st.st_mode & 07777;
}

}  // namespace tessimar::testing
