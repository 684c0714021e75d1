#include "synth/DecimalText.h"

#include <limits>

namespace tessimar {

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

}  // namespace tessimar
