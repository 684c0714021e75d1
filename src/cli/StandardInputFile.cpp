// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StandardInputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tessimar::cli {
namespace {

// Closes a descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    // Negative means nothing to close: mkostemp returned -1, or Close() has already run.
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  // Closes now; false (errno set) when the close reports an error.
  bool Close() {
    const int fd = fd_;
    // Forgotten before the close, so the destructor cannot close the same number again, even when
    // this close fails.
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

// All of data written to fd; false (errno set) on an error.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A write may take only part of the data: of 65536 bytes with 4096 taken, the loop goes on
    // with the remaining 61440.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

StandardInputFile::~StandardInputFile() {
  // path_ is set only once a copy is complete; a copy that fails is removed by Copy itself.
  if (!path_.empty()) unlink(path_.c_str());
}

std::string StandardInputFile::Copy() {
  if (isatty(STDIN_FILENO) != 0) {
    return "standard input is a terminal: give a file, or send a WAV file into the command "
           "(tessimar export - | tessimar info -)";
  }
  const char* folder = std::getenv("TMPDIR");
  std::string name = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                     "/tessimar-stdin-XXXXXX";
  // mkostemp writes the chosen name over the six X's, so it needs a writable array that ends in a
  // null.
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  Descriptor out(mkostemp(pattern.data(), O_CLOEXEC));
  if (out.get() < 0) {
    return "cannot make a temporary file for standard input in " + name.substr(0, name.rfind('/')) +
           ": " + std::strerror(errno);
  }
  const std::string copy(pattern.data());
  std::vector<char> buffer(1 << 16);
  long long total = 0;
  // The caller builds the problem text, errno included, before this runs, so unlink cannot change
  // the reported error.
  const auto fail = [&copy](const std::string& problem) {
    unlink(copy.c_str());
    return problem;
  };
  while (true) {
    const ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::string("cannot read standard input: ") + std::strerror(errno));
    if (n == 0) break;
    total += n;
    // Checked before the write, so the copy never grows past the limit; input of exactly
    // kMaxStandardInputBytes passes.
    if (total > kMaxStandardInputBytes) {
      return fail("standard input holds more than a WAV file can (4 GiB)");
    }
    if (!WriteAll(out.get(), buffer.data(), static_cast<std::size_t>(n))) {
      return fail("cannot copy standard input to " + copy + ": " + std::strerror(errno));
    }
  }
  // Closed by hand because some file systems report a failed write only at close, which the
  // destructor would ignore.
  if (!out.Close()) {
    return fail("cannot copy standard input to " + copy + ": " + std::strerror(errno));
  }
  path_ = copy;
  return {};
}

}  // namespace tessimar::cli
