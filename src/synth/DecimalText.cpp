// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/DecimalText.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace tessimar {

// Checks text against a strict decimal grammar, one character at a time, and yields a number only
// when the whole text fits it. The integer parser builds its value itself and tells malformed text
// from a number that is too large. The real parser uses its scan as a gate, so only text that has
// passed reaches strtod.
DecimalInt32 ParseDecimalInt32(std::string_view text) {
  DecimalInt32 result;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return result;

  // The magnitude of the most negative value is one more than the largest positive one.
  constexpr int64_t kLimit = -static_cast<int64_t>(std::numeric_limits<int32_t>::min());
  int64_t magnitude = 0;
  bool tooLarge = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return result;  // a letter anywhere: not an integer at all
    // Adding digits stops at the first excess, so magnitude never passes 21474836489 and cannot
    // overflow however long the text is. The scan itself goes on, so "99999999999x" is still
    // kNotInteger.
    if (!tooLarge) {
      magnitude = magnitude * 10 + (c - '0');
      tooLarge = magnitude > kLimit;
    }
  }
  if (tooLarge || (!negative && magnitude == kLimit)) {
    result.kind = DecimalInt32::Kind::kOutOfRange;
    return result;
  }
  result.kind = DecimalInt32::Kind::kInteger;
  result.value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return result;
}

std::optional<double> ParseDecimalReal(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  const std::string t(text.substr(first, text.find_last_not_of(" \t") - first + 1));
  std::size_t i = 0;
  auto digits = [&t, &i] {
    const std::size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i - start;
  };
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  std::size_t mantissa = digits();
  if (i < t.size() && t[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // Digits on either side of the point are enough: "5." and ".5" pass, "." does not.
  if (mantissa == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  const double v = std::strtod(t.c_str(), nullptr);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace tessimar
