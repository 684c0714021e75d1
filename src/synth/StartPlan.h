#pragma once
// What a start of output works out before it opens the device: F1 and F2 from their texts, the
// slow-sweep plan check with its two warnings, the start phases.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessimar {

struct Generator;

inline constexpr int32_t kF1Fallback = 150;      // Hz when the F1 text is not an integer
inline constexpr int32_t kF2Fallback = 300;      // Hz when the F2 text is not an integer
inline constexpr int32_t kMaxStepMillis = 1300;  // one step must fit one 57330-frame buffer

struct ParsedFrequency {
  int32_t hz = 0;
  bool fellBack = false;    // the text was not an integer: hz is the fallback
  bool outOfRange = false;  // the text is an integer that does not fit 32 bits: hz is meaningless
};

// The whole text as a signed decimal integer, leading blanks allowed; anything else (empty,
// letters, trailing characters) gives the fallback.
ParsedFrequency ParseFrequencyText(std::string_view text, int32_t fallback);

// Empty when the frequencies can be played in this mode; otherwise a message for the user.
// Frequencies below 1 Hz are refused in the modes that use them (F2 is unused in "No sweep",
// both are unused by noise and impulses).
std::string FrequencyProblem(uint8_t speedMode, const ParsedFrequency& f1,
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

// leftPhase 0; rightPhase a quarter cycle ahead in "90 degrees" (channel item 3), else 0.
void SetStartPhases(Generator& g, int32_t channelItem);

// The checks of a start, made once for every way of starting (the output run, the one-pass
// export): F1 and F2 from their texts (kF1Fallback/kF2Fallback), the frequency check, and in
// the slow modes (codes 5, 6) the plan check with its warnings. Nothing is written; the caller
// applies the parts in the order its start needs them (ApplyStartFrequencies, then, unless
// refused, ApplyStartPlan and ApplyStartState).
struct StartWarning {
  std::string caption;
  std::string text;  // may hold '\r' line breaks
};
struct StartCheck {
  ParsedFrequency f1;
  ParsedFrequency f2;
  std::string problem;    // non-empty: the frequencies are refused (FrequencyProblem's text)
  bool slowPlan = false;  // a slow mode: plan holds the checked step count and length
  SlowPlan plan;
  std::vector<StartWarning> warnings;  // the plan's warnings, in the order they are shown
};
StartCheck CheckStart(uint8_t speedMode, int32_t stepCount, std::string_view f1Text,
                      std::string_view f2Text, int32_t durationSeconds, bool stepWarningShown);

// f1 and f2 as parsed (0 for a number that does not fit 32 bits); written even when refused.
void ApplyStartFrequencies(Generator& g, const StartCheck& check);
// stepCount and stepMillis from the plan check (slow modes only).
void ApplyStartPlan(Generator& g, const StartCheck& check);
// markersEnabled, the start phases (SetStartPhases) and stopping := false.
void ApplyStartState(Generator& g, bool markers, int32_t channelItem);

}  // namespace tessimar
