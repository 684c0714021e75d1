// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The F1/F2 field's text as a start reads it in an output format. In the default format the
// text goes to the start as typed: whole hertz, with the start's fallback for anything else. In
// a format that allows finer frequencies (AllowsFineValues) a decimal with up to three places
// ("1000.25") is split into its whole hertz, given to the start as text, and the thousandths
// beyond them (250), which the selection carries beside f1/f2; any other text goes as typed, so
// an integer, the fallback and the range check stay the start's.
#include <cstdint>
#include <string>
#include <string_view>

#include "synth/SignalFormat.h"

namespace tessimar::app {

struct FrequencyFieldText {
  std::string wholeText;  // what the start parses (CheckStart)
  int32_t millis = 0;     // thousandths of a hertz beyond it, 0..999; 0 in the default format
};

FrequencyFieldText SplitFrequencyText(std::string_view typed, const SignalFormat& format);

}  // namespace tessimar::app
