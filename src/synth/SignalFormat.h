// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The output format of a selection: sample rate, sample encoding, oscillator, dither and the
// channels. The default (44100 Hz, 16-bit, table oscillator, no dither, stereo) is the format
// the program plays and saves unless told otherwise; every other format allows the finer levels
// and frequencies of FineValue.h. Every format is rendered by the same renderers (SignalSource.h):
// the format decides the rate their lengths and increments are counted in, the grid their
// samples are rounded to (SampleGrid.h) and the oscillator of their tones.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessimar {

// Frames per second a format may have; the first is the default.
inline constexpr std::array<int32_t, 5> kSampleRates = {44100, 48000, 88200, 96000, 192000};

enum class SampleEncoding : uint8_t {
  kS16 = 0,  // 16-bit signed PCM (default)
  kS24 = 1,  // 24-bit signed PCM, three bytes per sample
  kF32 = 2,  // 32-bit IEEE float, full scale at +-1.0
};

enum class OscillatorKind : uint8_t {
  kTable = 0,    // the 32768-entry tone table read with a 30-bit phase (default)
  kPrecise = 1,  // sine computed per sample from a 64-bit exact phase; band-limited square
};

enum class DitherKind : uint8_t {
  kNone = 0,  // plain rounding (default)
  kTpdf = 1,  // triangular dither of +-1 LSB before rounding; 16-bit precise output only
};

// Speaker positions of the channels, as the extensible WAV header's channel mask and the sound
// servers' channel maps name them (one bit each, in the order the channels are interleaved).
inline constexpr uint32_t kFrontLeft = 0x1;
inline constexpr uint32_t kFrontRight = 0x2;
inline constexpr uint32_t kStereoMask = kFrontLeft | kFrontRight;

struct SignalFormat {
  int32_t sampleRate = kSampleRates[0];  // Hz, one of kSampleRates
  SampleEncoding encoding = SampleEncoding::kS16;
  OscillatorKind oscillator = OscillatorKind::kTable;
  DitherKind dither = DitherKind::kNone;
  // Interleaved channels and their speaker positions; every signal is made for the two front
  // channels, left first (FormatProblem refuses anything else).
  int32_t channels = 2;
  uint32_t channelMask = kStereoMask;

  bool operator==(const SignalFormat&) const = default;
};

// The default format: 44.1 kHz 16-bit from the tone tables.
constexpr bool IsDefaultFormat(const SignalFormat& f) { return f == SignalFormat{}; }
// Levels in 0.1 dB steps down to -120 dB and frequencies with three decimals are allowed in every
// format but the default one (FineValue.h checks a value against this).
constexpr bool AllowsFineValues(const SignalFormat& f) { return !IsDefaultFormat(f); }

constexpr int32_t BytesPerSample(SampleEncoding e) {
  return e == SampleEncoding::kS16 ? 2 : e == SampleEncoding::kS24 ? 3 : 4;
}
constexpr int32_t BytesPerFrame(const SignalFormat& f) {
  return f.channels * BytesPerSample(f.encoding);
}
constexpr int32_t ValidBits(SampleEncoding e) { return 8 * BytesPerSample(e); }

// Frames of a duration at the rate, rounded to the nearest frame (ties away from zero): every
// length in seconds (the 1.3 s block, fades, bursts, steps, gaps) keeps its meaning at any rate.
int64_t FramesAtRate(int32_t sampleRate, long double seconds);
// frames44100 frames of 44100 Hz as frames at the rate, rounded the same way: every length the
// signals define in frames of 44.1 kHz keeps its length in seconds (and is itself at 44.1 kHz).
int64_t ScaledFrames(int32_t sampleRate, int64_t frames44100);

// The command line's words: "s16" "s24" "f32", "table" "precise", "none" "tpdf".
std::string_view EncodingName(SampleEncoding e);
std::string_view OscillatorName(OscillatorKind o);
std::string_view DitherName(DitherKind d);
std::optional<SampleEncoding> EncodingFromName(std::string_view name);
std::optional<OscillatorKind> OscillatorFromName(std::string_view name);
std::optional<DitherKind> DitherFromName(std::string_view name);

// Whether the rate is one of kSampleRates.
bool IsSupportedRate(int32_t sampleRate);

// "" when the format can be made, else one line saying why (no option names): a rate outside
// kSampleRates, dither with anything but 16-bit output of the precise oscillator, or channels
// other than the front two.
std::string FormatProblem(const SignalFormat& f);

// A short text for the user: "44.1 kHz 16-bit", "96 kHz 24-bit precise", "48 kHz float",
// "44.1 kHz 16-bit precise TPDF". The oscillator shows only when precise, dither only when on.
std::string FormatCaption(const SignalFormat& f);

}  // namespace tessimar
