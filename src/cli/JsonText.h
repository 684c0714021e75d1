#pragma once
// Text for the commands' --json output.
#include <string>
#include <string_view>

namespace tessimar::cli {

// text as a JSON string literal, quotes included: '"' and '\' escaped, control characters as
// \u00XX; other bytes (UTF-8 included) pass through as they are.
std::string JsonString(std::string_view text);

}  // namespace tessimar::cli
