// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "did you mean" of a usage error: the known word nearest to a mistyped one.
#include <span>
#include <string>
#include <string_view>

namespace tessimar::cli {

// The candidate with the fewest single-character edits (insert, delete, replace, or swap of two
// neighbours) from typed, when that is at most 2 and less than half of typed's length; "" when
// none is that close. Ties go to the earlier candidate.
std::string CloseMatch(std::string_view typed, std::span<const std::string> candidates);

// " (did you mean \"x\"?)" for CloseMatch's answer, "" when there is none.
std::string DidYouMean(std::string_view typed, std::span<const std::string> candidates);

}  // namespace tessimar::cli
