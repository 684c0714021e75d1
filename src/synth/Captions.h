// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Texts the output shows while it runs.
#include <string>
#include <string_view>

namespace tessimar {

struct Selection;
struct SignalFormat;

// "%.0f Hz": whole hertz, e.g. "1414 Hz".
std::string FrequencyCaption(long double hz);
// The frequency as the format takes frequencies: FrequencyCaption in the default format (whole
// hertz); in a format that takes finer ones (AllowsFineValues) the nearest thousandth, with
// trailing zeros dropped, as the F1/F2 fields take it: "1000.25 Hz", "1414.214 Hz", "1000 Hz".
std::string FrequencyCaption(long double hz, const SignalFormat& format);
// "Last at:" + "\r" + FrequencyCaption(hz): the two-line marker label.
std::string MarkerCaption(long double hz);
inline constexpr std::string_view kMarkerIdleCaption = "Last at:";
// What a test signal plays, short enough for the window's present-frequency label: its name and
// tones as the selection gives them ("SMPTE 60 Hz + 7 kHz, 4:1", "31 tones, 20 Hz .. 20 kHz",
// "6 bursts, 20 .. 63 Hz"); empty for a speed that is no test signal.
std::string TestSignalCaption(const Selection& s);

// The item text with the letters A..Z turned to lower case, nothing else changed.
std::string LowerAsciiLetters(std::string_view text);

// The program's texts break lines with '\r' (warnings, device errors, the marker label); texts
// from elsewhere may use "\r\n" or '\n'. Each of the three becomes lineBreak: "\n" for a label
// or a box, "\n  " for an indented terminal line, "; " to keep a message on one line.
std::string ShownLineBreaks(std::string_view text, std::string_view lineBreak);

}  // namespace tessimar
