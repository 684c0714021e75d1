#pragma once
// Sweep-speed mode codes and the item texts that choose them. The radio group lists the items in
// display order; the code is found from the item's text, never from its index.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessimar {

inline constexpr uint8_t kFastStepped = 0;  // one looped buffer: 20-step fast sweep
inline constexpr uint8_t kFastSmooth = 1;   // one looped buffer: 1000-step fast sweep
inline constexpr uint8_t kWhiteNoise = 2;   // one looped block of white noise
inline constexpr uint8_t kPinkNoise = 3;    // one looped block of pink noise
inline constexpr uint8_t kImpulse = 4;      // one looped block of two pulses
inline constexpr uint8_t kSlow = 5;         // one plan step per buffer, once
inline constexpr uint8_t kSlowLoop = 6;     // as kSlow, restarted one second after the end
inline constexpr uint8_t kManual = 7;       // steady tone per channel at the manual bars
inline constexpr uint8_t kNoSweep = 8;      // steady tone at f1

// Codes 0..4 loop one buffer on the device; 5..8 stream step buffers.
constexpr bool IsLoopedMode(uint8_t code) { return code <= kImpulse; }
constexpr bool IsSteppedMode(uint8_t code) { return code >= kSlow && code <= kNoSweep; }
constexpr bool IsSlowMode(uint8_t code) { return code == kSlow || code == kSlowLoop; }

// The sweep-speed items in display order (the stored SweepSpeed is an index into this list).
inline constexpr std::array<std::string_view, 9> kSweepSpeedItems = {
    "Fast (smooth)", "Fast (stepped)", "Slow",        "Slow - loop", "Manual",
    "White noise",   "Pink noise",     "Impulse",     "No sweep"};

// Exact, case-sensitive match of a whole item text; nullopt when no item matches.
std::optional<uint8_t> SpeedModeFromItemText(std::string_view text);

// The channel-relation items in index order (the index is the channel mode).
inline constexpr std::array<std::string_view, 4> kChannelItems = {
    "In phase", "180\u00B0 phase", "Independent", "90\u00B0 phase"};

inline constexpr std::array<std::string_view, 2> kSweepModeItems = {"Linear", "Log"};
inline constexpr std::array<std::string_view, 2> kWaveformItems = {"Sine", "Square"};

}  // namespace tessimar
