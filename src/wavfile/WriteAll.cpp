// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavfile/WriteAll.h"

#include <unistd.h>

#include <cerrno>

namespace tessimar::wavfile {

// Moves the pointer, the remainder and any offset on by what each call took until nothing remains;
// a zero count returns 0 without a system call.
int WriteAll(int fd, const void* data, std::size_t count, std::optional<int64_t> offset) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (count > 0) {
    const ssize_t n = offset ? ::pwrite(fd, bytes, count, static_cast<off_t>(*offset))
                             : ::write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Going round again could loop forever, as count would not shrink.
    if (n == 0) return EIO;
    bytes += n;
    count -= static_cast<std::size_t>(n);
    if (offset) *offset += n;
  }
  return 0;
}

}  // namespace tessimar::wavfile
