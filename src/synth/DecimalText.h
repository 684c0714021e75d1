// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Decimal numbers typed or stored as text: the F1/F2 fields, the settings' values and the
// command line's real numbers.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessimar {

struct DecimalInt32 {
  enum class Kind : uint8_t {
    kInteger,     // value holds it
    kNotInteger,  // empty, blanks only, a lone sign, or any character besides the digits
    kOutOfRange,  // an integer that does not fit 32 bits; value is 0
  };
  Kind kind = Kind::kNotInteger;
  int32_t value = 0;
};

// Leading blanks (space, tab), an optional sign, then digits to the end of the text. Trailing
// blanks make it not an integer.
DecimalInt32 ParseDecimalInt32(std::string_view text);

// A real number in decimal notation, with blanks (space, tab) around it allowed: an optional
// sign, digits with an optional point and fraction (or a point and a fraction), an optional
// decimal exponent ("1e3"). nullopt for anything else (hexadecimal, "inf", "nan", empty) and for
// a value that is not finite.
std::optional<double> ParseDecimalReal(std::string_view text);

}  // namespace tessimar
