#include "cli/StandardInputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tessimar::cli {
namespace {

std::string Folder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && tmp[0] != '\0' ? std::string(tmp) : std::string("/tmp");
}

// A file for the copy, without a name where the file system allows it.
int CreateUnnamed(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = folder + "/tessimar-stdin-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace

StandardInputFile::~StandardInputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string StandardInputFile::ReadAll() {
  const std::string folder = Folder();
  fd_ = CreateUnnamed(folder);
  if (fd_ < 0) {
    return "cannot keep standard input in " + folder + ": " + std::strerror(errno);
  }
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::string("cannot read standard input: ") + std::strerror(errno);
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(fd_, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return "cannot keep standard input in " + folder + ": " + std::strerror(errno);
      }
      done += put;
    }
  }
  path_ = "/proc/self/fd/" + std::to_string(fd_);
  return {};
}

}  // namespace tessimar::cli
