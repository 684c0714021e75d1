// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the commands that write a PNG (`tessimar plot`, `tessimar analyse -o`) share: the
// picture's size as typed (--size WxH) and the bytes written to standard output (-o -).
#include <cstdint>
#include <string>

namespace tessimar::cli {

inline constexpr int32_t kSmallestPicture = 320;  // px, either side
inline constexpr int32_t kLargestPicture = 8192;  // px, either side

// "1200x800" into width and height, each kSmallestPicture .. kLargestPicture; false when it is
// not two whole numbers with an x between or either lies outside.
bool ParsePictureSize(const std::string& text, int32_t& width, int32_t& height);

// The message for a --size that ParsePictureSize refuses.
std::string PictureSizeProblem(const std::string& text);

// All of bytes to standard output; 0 or the errno of the failed write.
int WriteStandardOutput(const std::string& bytes);

}  // namespace tessimar::cli
