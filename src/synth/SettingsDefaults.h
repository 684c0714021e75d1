// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// First-run values of the main settings: what the window shows when nothing is stored, and what
// the command line starts from. Item indexes are display positions in their radio groups.
#include <cstdint>

namespace tessimar::defaults {

inline constexpr int32_t kUserF1 = 200;        // Hz, custom range start
inline constexpr int32_t kUserF2 = 4000;       // Hz, custom range end
inline constexpr int32_t kFrequencyRange = 2;  // "Speech  (300 Hz .. 3 kHz)"
inline constexpr int32_t kSweepMode = 1;       // "Log"
inline constexpr int32_t kChannelItem = 0;     // "In phase"
inline constexpr int32_t kSweepSeconds = 45;   // slow-sweep duration, 5..3600
inline constexpr bool kOctaveMarker = false;
inline constexpr bool kLeftOn = true;
inline constexpr bool kRightOn = true;
inline constexpr int32_t kLeftLevel = 20;  // dB below full scale, 0..41
inline constexpr int32_t kRightLevel = 20;
inline constexpr bool kDeclick = true;
inline constexpr bool kTrigger = false;
inline constexpr int32_t kSweepSpeed = 0;  // "Fast (smooth)"
inline constexpr int32_t kWaveform = 0;    // "Sine"
inline constexpr bool kLockFrequencies = true;
// A manual bar's position, 1..steps; anything below 1 leaves the bar where choosing "Manual"
// puts it (the end of the highest frequency).
inline constexpr int32_t kFrequencyBar = -1;

inline constexpr int32_t kMinSweepSeconds = 5;
inline constexpr int32_t kMaxSweepSeconds = 3600;
inline constexpr int32_t kLevelSteps = 41;  // deepest level position

// Phase stepping, kept by the phase-step dialog's own controls.
inline constexpr int32_t kPhaseStep = 6;  // degrees, kMinPhaseStep..kMaxPhaseStep
inline constexpr int32_t kPhaseStepPeriod =
    30;  // seconds, kMinPhaseStepPeriod..kMaxPhaseStepPeriod
inline constexpr int32_t kMinPhaseStep = 0;
inline constexpr int32_t kMaxPhaseStep = 180;
inline constexpr int32_t kMinPhaseStepPeriod = 5;
inline constexpr int32_t kMaxPhaseStepPeriod = 300;

}  // namespace tessimar::defaults
