/*
 * Formats the short texts the output shows: whole-hertz frequencies, the two-line marker label,
 * lower-cased item texts and messages whose line breaks take one chosen form.
 */
#include "synth/Captions.h"

#include <cstdio>

namespace tessimar {

std::string FrequencyCaption(long double hz) {
  char text[64] = {};
  const int n = std::snprintf(text, sizeof text, "%.0Lf Hz", hz);
  if (n < 0) return " Hz";
  // snprintf returns the full length even when it had to cut the text, so a very large value is
  // formatted again into a string of that length plus the terminator.
  if (static_cast<std::size_t>(n) >= sizeof text) {
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.0Lf Hz", hz);
    big.resize(static_cast<std::size_t>(n));
    return big;
  }
  return std::string(text, static_cast<std::size_t>(n));
}

std::string MarkerCaption(long double hz) {
  std::string caption(kMarkerIdleCaption);
  caption += '\r';
  caption += FrequencyCaption(hz);
  return caption;
}

std::string LowerAsciiLetters(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string ShownLineBreaks(std::string_view text, std::string_view lineBreak) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      shown += lineBreak;
      // "\r\n" is one break, so its '\n' is skipped here; "\n\r" gives two.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace tessimar
