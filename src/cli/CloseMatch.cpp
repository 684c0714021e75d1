// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CloseMatch.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tessimar::cli {
namespace {

// Optimal string alignment distance (Levenshtein with transpositions of neighbours).
std::size_t EditDistance(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  // d[i][j] is the distance between the first i characters of a and the first j of b. Row and
  // column 0 stand for an empty prefix, so empty input needs no case of its own.
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swap of neighbours counts once: "paly" against "play" costs 1 here, where two
      // replacements would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

}  // namespace

std::string CloseMatch(std::string_view typed, std::span<const std::string> candidates) {
  std::string best;
  // One above the largest distance accepted, because the comparison below is strict. With d = 1,
  // "ply" passes the length test (2 < 3) and "pl" does not (2 < 2).
  std::size_t bestDistance = 3;
  for (const std::string& c : candidates) {
    const std::size_t d = EditDistance(typed, c);
    if (d < bestDistance && 2 * d < typed.size()) {
      best = c;
      bestDistance = d;
    }
  }
  return best;
}

std::string DidYouMean(std::string_view typed, std::span<const std::string> candidates) {
  const std::string match = CloseMatch(typed, candidates);
  return match.empty() ? std::string() : " (did you mean \"" + match + "\"?)";
}

}  // namespace tessimar::cli
