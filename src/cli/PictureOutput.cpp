// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/PictureOutput.h"

#include <unistd.h>

#include <cerrno>

namespace tessimar::cli {

bool ParsePictureSize(const std::string& text, int32_t& width, int32_t& height) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Refuses signs, spaces and a second x alike.
    if (i != x && (text[i] < '0' || text[i] > '9')) return false;
  }
  // At most five digits a side keeps std::stoi from throwing on overflow; leading zeros count as
  // digits.
  if (x > 5 || text.size() - x - 1 > 5) return false;
  // Both outputs are written before the range check, so they may have changed even when the result
  // is false.
  width = std::stoi(text.substr(0, x));
  height = std::stoi(text.substr(x + 1));
  return width >= kSmallestPicture && height >= kSmallestPicture && width <= kLargestPicture &&
         height <= kLargestPicture;
}

std::string PictureSizeProblem(const std::string& text) {
  return "--size \"" + text + "\": WxH in pixels, each " + std::to_string(kSmallestPicture) +
         " to " + std::to_string(kLargestPicture);
}

int WriteStandardOutput(const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    // write may take only part of the bytes, so each pass resumes at done.
    const ssize_t put = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      // Interrupted by a signal before anything was written: try the same bytes again.
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

}  // namespace tessimar::cli
