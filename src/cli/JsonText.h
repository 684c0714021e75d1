// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text for the commands' --json output.
#include <string>
#include <string_view>

namespace tessimar::cli {

// text as a JSON string literal, quotes included, always valid UTF-8 whatever the bytes: '"' and
// '\' escaped; the C0 controls as \u00XX, and DEL and the C1 controls (U+0080 .. U+009F) too, so
// that JSON shown on a terminal cannot drive it; each ill-formed UTF-8 stretch (see NextUtf8) as
// one U+FFFD, as Python's and most decoders' "replace" do; other characters as they are.
std::string JsonString(std::string_view text);

}  // namespace tessimar::cli
