// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Steps through text that should be UTF-8 but may hold any bytes (a WAV file's labels and INFO
// texts, a file name), one character or one ill-formed stretch at a time, so that what prints it
// can keep the characters and show the rest for what it is.
#include <cstddef>
#include <string_view>

namespace tessimar::cli {

struct Utf8Unit {
  char32_t codePoint = 0;  // the character; 0 for an ill-formed stretch
  std::size_t length = 0;  // bytes taken, at least 1 (pos < text.size())
  bool valid = false;      // a well-formed character; false: length bytes that are none
};

// The unit at text[pos] (pos < text.size()). A well-formed sequence is one of the shortest form
// (no overlong forms), not a surrogate and not above U+10FFFF; anything else is ill-formed, and
// its stretch is the longest start of a well-formed sequence found there (at least one byte),
// so that each stretch is one replacement character, as the Unicode standard recommends.
Utf8Unit NextUtf8(std::string_view text, std::size_t pos);

}  // namespace tessimar::cli
