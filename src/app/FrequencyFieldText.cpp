// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FrequencyFieldText.h"

#include <optional>

#include "synth/FineValue.h"

namespace tessimar::app {

FrequencyFieldText SplitFrequencyText(std::string_view typed, const SignalFormat& format) {
  FrequencyFieldText result{std::string(typed), 0};
  // Only a text with a decimal point is a fine frequency: a whole number keeps today's reading
  // (leading blanks only, trailing ones make it fall back).
  if (!AllowsFineValues(format) || typed.find('.') == std::string_view::npos) return result;
  const std::optional<int64_t> scaled = ParseScaledDecimal(typed, 3);
  if (!scaled) return result;
  result.wholeText = std::to_string(*scaled / kFrequencyMillisPerHz);
  result.millis = static_cast<int32_t>(*scaled % kFrequencyMillisPerHz);
  return result;
}

}  // namespace tessimar::app
