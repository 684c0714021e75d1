// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a start works out before anything plays or is written, the same for every way of
// starting (the window's Start and Save As, `tessimar play` and `export`): the frequencies as the
// owner read them (the window from its fields, the command line from its options), the frequency
// check, the format check, the slow-sweep plan check with its two warnings, and the start phases.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "synth/Generator.h"

namespace tessimar {

inline constexpr int32_t kF1Fallback = 150;      // Hz when the F1 text is not an integer
inline constexpr int32_t kF2Fallback = 300;      // Hz when the F2 text is not an integer
inline constexpr int32_t kMaxStepMillis = 1300;  // one step must fit one 57330-frame buffer

struct ParsedFrequency {
  int32_t hz = 0;
  bool fellBack = false;    // the text was not an integer: hz is the fallback
  bool outOfRange = false;  // the text is an integer that does not fit 32 bits: hz is meaningless

  static ParsedFrequency Of(int32_t hz) { return ParsedFrequency{.hz = hz}; }
};

// The whole text as a signed decimal integer, leading blanks allowed; anything else (empty,
// letters, trailing characters) gives the fallback.
ParsedFrequency ParseFrequencyText(std::string_view text, int32_t fallback);

// Empty when the frequencies can be played in this mode; otherwise a message for the user.
// Frequencies below 1 Hz are refused in the modes that use them (F2 is unused in "No sweep",
// both are unused by noise and impulses).
std::string FrequencyProblem(SpeedMode speedMode, const ParsedFrequency& f1,
                             const ParsedFrequency& f2);

struct SlowPlan {
  int32_t stepCount = 0;      // n: raised when a step would exceed 1300 ms
  int32_t stepMillis = 0;     // ms per step
  bool warnTooShort = false;  // show kTooShort* (steps under 100 ms)
  bool warnTooLong = false;   // show kTooLong* with stepCount appended
};

// The slow-sweep check: step = duration x 1000 div stepCount, limited to 1300 ms by raising the
// step count. durationSeconds is clamped to 5..3600 first. Warnings only when !stepWarningShown.
SlowPlan CheckSlowPlan(int32_t stepCount, int32_t durationSeconds, bool stepWarningShown);

inline constexpr std::string_view kTooShortCaption = "Sweep too short or too many steps";
inline constexpr std::string_view kTooShortText =
    "Using your requested values results in steps that last less than 100ms.\r"
    "This may cause gaps in the audible output";
inline constexpr std::string_view kTooLongCaption = "Sweep too long or too few steps";
// Followed by the decimal text of the new step count.
inline constexpr std::string_view kTooLongText =
    "Using you requested values results in steps that exceed 1.3 seconds - outside the "
    "program's range.\rNumber of steps will be increased to ";

// A steady tone plays until it is stopped: it has no pass to save.
inline constexpr std::string_view kNoPassText =
    "a steady tone (\"Manual\", \"No sweep\") plays until it is stopped and has no pass to save";

// What the owner of a start gives besides the selection.
struct StartInputs {
  // The whole hertz of F1 and F2 as the fields or options give them; their thousandths are the
  // selection's f1Millis and f2Millis.
  ParsedFrequency f1;
  ParsedFrequency f2;
  int32_t durationSeconds = 45;   // the slow sweep's duration (clamped to 5..3600)
  bool markers = false;           // half-octave marker gaps wanted
  bool stepWarningShown = false;  // the plan's warnings have been shown since they were cleared
};

enum class StartPurpose : uint8_t {
  kPlay,     // play (or render what playing puts out)
  kOnePass,  // write one pass (Save As): a steady tone has none
  // Play, the level checks (StartLevelProblem, which make the signal once) left to the caller:
  // the window makes them on the thread that prepares a signal slow to make.
  kPlayLevelsApart,
};

struct StartWarning {
  std::string caption;
  std::string text;  // may hold '\r' line breaks
};

struct StartPlan {
  // The selection as the start takes it: f1 and f2 as parsed (0 for a number beyond 32 bits; set
  // even when refused), the plan's stepCount and stepMillis (slow modes), markersEnabled.
  Selection selection;
  std::string problem;                 // non-empty: refused, nothing is to be played or written
  bool slowPlan = false;               // a slow mode: the plan check was made
  std::vector<StartWarning> warnings;  // the plan's, in the order they are shown
};

StartPlan Plan(const Selection& s, const StartInputs& in,
               StartPurpose purpose = StartPurpose::kPlay);
// The checks of a planned selection's level that make its signal to measure it: an RMS level
// whose peak would pass full scale, a periodic noise's level; "" when fine.
std::string StartLevelProblem(const Selection& planned);

// leftPhase 0; rightPhase a quarter cycle ahead in "90 degrees", else 0.
void SetStartPhases(Generator& g);

// The plan's selection into g, the start phases and stopping := false.
void ApplyStart(Generator& g, const StartPlan& plan);

}  // namespace tessimar
