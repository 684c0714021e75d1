#pragma once
// The sweep speeds as one table of traits. Each row says what a speed plays and how: its item
// text and command-line short form, whether it loops one block or streams step buffers, which
// frequency fields and controls it uses, how long one Save As pass is, and the function that
// renders it. Everything that depends on the speed reads this table, so a new speed is one row
// and one renderer.
//
// The code is what the generator stores (speedMode); the row order is the radio group's display
// order, and the stored SweepSpeed setting is an index into it. Codes are found from item texts,
// never from display positions.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tessimar {

struct Generator;
struct Selection;

inline constexpr uint8_t kFastStepped = 0;  // one looped buffer: 20-step fast sweep
inline constexpr uint8_t kFastSmooth = 1;   // one looped buffer: 1000-step fast sweep
inline constexpr uint8_t kWhiteNoise = 2;   // one looped block of white noise
inline constexpr uint8_t kPinkNoise = 3;    // one looped block of pink noise
inline constexpr uint8_t kImpulse = 4;      // one looped block of two pulses
inline constexpr uint8_t kSlow = 5;         // one plan step per buffer, once
inline constexpr uint8_t kSlowLoop = 6;     // as kSlow, restarted one second after the end
inline constexpr uint8_t kManual = 7;       // steady tone per channel at the manual bars
inline constexpr uint8_t kNoSweep = 8;      // steady tone at f1
// The test signals (chosen as "Test signal", not in the sweep-speed group), each one looped block.
inline constexpr uint8_t kSmpte = 9;        // 60 Hz + 7 kHz, 4:1 (TwoToneSignal.h)
inline constexpr uint8_t kDin = 10;         // 250 Hz + 8 kHz, 4:1
inline constexpr uint8_t kCcif = 11;        // 19 kHz + 20 kHz, 1:1
inline constexpr uint8_t kMultitone = 12;   // 31 tones at 1/3-octave centres (Multitone.h)
inline constexpr uint8_t kToneBursts = 13;  // Hann bursts of 6.5 cycles, 1 s apart (ToneBursts.h)

enum class SpeedKind : uint8_t {
  kLooped,   // one block, submitted once and repeated on the device until stopped
  kPlanned,  // the step plan streamed one step per buffer; the run ends after the last step
  kSteady,   // one frequency per channel streamed in step buffers until stopped
};

// Fills the sample buffer with one whole block at the present selection; returns its frames.
using BlockRenderer = int32_t (*)(Generator& g, int16_t* buffer);
// Moves the frequency on after a step buffer has been submitted (the refill's last act).
using StepAdvance = void (*)(Generator& g);
// Frames of one pass of a looped block whose length depends on the selection.
using PassLength = int32_t (*)(const Selection& s);

struct SpeedTraits {
  uint8_t code = 0;
  std::string_view item;       // radio-group item text, exact and case-sensitive
  std::string_view shortForm;  // the command line's word for it, typed without quotes
  SpeedKind kind = SpeedKind::kLooped;
  bool usesF1 = false;            // F1 is shown and checked at start
  bool usesF2 = false;            // F2 is shown and checked at start
  bool fastSweep = false;         // de-click fades and the trigger burst apply
  bool manualBars = false;        // the manual bars tune the channels; Page Up/Down nudge
  bool restartsAfterEnd = false;  // the plan starts again one second after its end
  // Frames of one Save As pass of a looped block; 0 for stepped speeds (a planned pass is the
  // plan's steps, a steady tone writes nothing).
  int32_t passFrames = 0;
  PassLength passLength = nullptr;  // when set, the pass's frames (passFrames: the defaults')
  // A test signal: offered as a "Test signal" (the window's menu, --signal) rather than in the
  // sweep-speed group (the window's radio group, --speed, the stored SweepSpeed index).
  bool testSignal = false;
  BlockRenderer render = nullptr;  // looped speeds
  StepAdvance advance = nullptr;   // stepped speeds
};

// The rows in display order: the sweep speeds first, then the test signals.
extern const std::span<const SpeedTraits> kSpeedModes;

// The row of a code; nullptr for a code no row has (such a code plays nothing).
const SpeedTraits* FindSpeed(uint8_t code);

// Exact, case-sensitive match of a whole item text; nullopt when no item matches.
std::optional<uint8_t> SpeedModeFromItemText(std::string_view text);
// The item text or the short form; nullopt when neither matches.
std::optional<uint8_t> SpeedModeFromName(std::string_view text);

// Frames of one Save As pass of a looped row at the selection.
int32_t LoopedPassFrames(const SpeedTraits& speed, const Selection& s);

bool IsLoopedMode(uint8_t code);
bool IsSteppedMode(uint8_t code);  // planned or steady
bool IsSlowMode(uint8_t code);     // planned: a step plan, its check, markers and duration

// Item indices of the other radio groups where the program compares them.
inline constexpr int32_t kSquareItem = 1;           // waveform "Square"
inline constexpr int32_t kTriangleItem = 2;         // band-limited triangle (BandLimitedTable.h)
inline constexpr int32_t kSawtoothItem = 3;         // band-limited sawtooth; any other index: sine
inline constexpr int32_t kChannelsInPhase = 0;      // channel relation "In phase"
inline constexpr int32_t kChannels180 = 1;          // right channel inverted
inline constexpr int32_t kChannelsIndependent = 2;  // two levels, bars unlocked
inline constexpr int32_t kChannels90 = 3;           // right channel a quarter cycle ahead

// The channel-relation items in index order (the index is the channel mode).
inline constexpr std::array<std::string_view, 4> kChannelItems = {"In phase", "180\u00B0 phase",
                                                                  "Independent", "90\u00B0 phase"};

inline constexpr std::array<std::string_view, 2> kSweepModeItems = {"Linear", "Log"};
inline constexpr std::array<std::string_view, 4> kWaveformItems = {"Sine", "Square", "Triangle",
                                                                   "Sawtooth"};
// Whether the waveform is played from a band-limited table (triangle, sawtooth).
constexpr bool IsBandLimitedWaveform(int32_t waveform) {
  return waveform == kTriangleItem || waveform == kSawtoothItem;
}

}  // namespace tessimar
