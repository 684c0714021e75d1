// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/AddedHarmonic.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "synth/DecimalText.h"

namespace tessimar {
namespace {

// Converts between a typed list of harmonics and its entries. ParseHarmonics cuts the text at its
// commas, trims each piece, splits it at ':' and '@', checks the numbers and appends an entry; the
// first bad piece ends the parse with an empty list and a message. HarmonicsText goes the other
// way, writing numbers in their shortest form and leaving out a phase of zero.
std::string_view Trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

std::string Shortest(double v) {
  char text[32];
  // to_chars writes no terminating NUL, so the string is built from the range that ends at r.ptr.
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

}  // namespace

ParsedHarmonics ParseHarmonics(std::string_view text) {
  ParsedHarmonics parsed;
  auto refuse = [&parsed](std::string why) {
    // Entries accepted before the bad piece are dropped too, so a problem never comes with half a
    // list.
    parsed.harmonics.clear();
    parsed.problem = std::move(why);
    return parsed;
  };
  // The word counts only when it is the whole text. Inside a list it is a piece without a colon
  // and is refused, as is an empty text.
  if (Trim(text) == "none") return parsed;
  bool seen[kHighestAddedHarmonic + 1] = {};
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view piece =
        Trim(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    std::string shown = "\"";  // appended: GCC 12 at -O3 sees a false overlap in "\"" + ...
    shown.append(piece).append("\"");
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) {
      return refuse(shown + " is not N:DBC or N:DBC@DEG (e.g. 3:-70@90)");
    }
    const std::size_t at = piece.find('@', colon);
    const std::optional<double> order = ParseDecimalReal(piece.substr(0, colon));
    const std::optional<double> level = ParseDecimalReal(
        piece.substr(colon + 1, at == std::string_view::npos ? at : at - colon - 1));
    const std::optional<double> phase = at == std::string_view::npos
                                            ? std::optional<double>(0.0)
                                            : ParseDecimalReal(piece.substr(at + 1));
    // The empty optional is tested first because the later tests dereference it. An order such as
    // 2.5 fails against its floor, and one that passes is a valid index into seen.
    if (!order || *order != std::floor(*order) || *order < kLowestAddedHarmonic ||
        *order > kHighestAddedHarmonic) {
      return refuse(shown + ": the harmonic's order must be a whole number from 2 to 10");
    }
    const auto n = static_cast<int32_t>(*order);
    if (!level || *level < kLowestHarmonicDbc || *level > 0.0) {
      return refuse(shown + ": the level must be a number of dBc from -200 to 0");
    }
    if (!phase || std::fabs(*phase) > kHighestPhaseDegrees) {
      return refuse(shown + ": the phase must be a number of degrees from -360 to 360");
    }
    if (seen[n]) return refuse(shown + ": harmonic " + std::to_string(n) + " is given twice");
    seen[n] = true;
    parsed.harmonics.push_back({n, *level, *phase});
    // A trailing comma does not end the list: in "2:-60," the empty piece after it is still read,
    // and refused for want of a colon.
    if (comma == std::string_view::npos) return parsed;
    start = comma + 1;
  }
}

std::string HarmonicsText(const std::vector<AddedHarmonic>& harmonics) {
  if (harmonics.empty()) return "none";
  std::string text;
  for (const AddedHarmonic& h : harmonics) {
    if (!text.empty()) text += ',';
    text.append(std::to_string(h.order)).append(":").append(Shortest(h.levelDbc));
    if (h.phaseDegrees != 0.0) text.append("@").append(Shortest(h.phaseDegrees));
  }
  return text;
}

}  // namespace tessimar
