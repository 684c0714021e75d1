// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/Captions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "synth/CustomTones.h"
#include "synth/FineValue.h"
#include "synth/Generator.h"
#include "synth/HarmonicTone.h"
#include "synth/MultitonePlan.h"
#include "synth/PeriodicNoise.h"
#include "synth/PulseWave.h"
#include "synth/SignalFormat.h"
#include "synth/SpeedMode.h"
#include "synth/SweepSignal.h"
#include "synth/ToneBursts.h"
#include "synth/TwoToneSignal.h"

namespace tessimar {
namespace {

// The shortest text that reads back as the same value: "4", "2.5", "31.5".
std::string Shortest(double v) {
  char text[32];
  // The shortest form of a double takes at most 24 characters, so the buffer holds any value. No
  // NUL is written, hence the explicit end below.
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

// "60 Hz", "7 kHz" (whole kilohertz), "19500 Hz".
std::string CompactHertz(int32_t hz) {
  // Only exact thousands are shortened: 7000 becomes "7 kHz", while 1500 stays "1500 Hz".
  if (hz >= 1000 && hz % 1000 == 0) return std::to_string(hz / 1000) + " kHz";
  return std::to_string(hz) + " Hz";
}

// "sync sweep 20 .. 20000 Hz, 10.6 s" (the sweep's length as played at the selection's rate).
std::string SweepCaption(const Selection& s) {
  const bool exponential = s.speedMode == kSyncSweep;
  // The rate divides the frame count below, so one that is zero or negative is replaced by
  // kSampleRate.
  const int32_t rate = s.format.sampleRate > 0 ? s.format.sampleRate : kSampleRate;
  const SweepShape shape = SweepShapeOf(s, rate, exponential);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s", static_cast<double>(shape.sweepFrames) / rate);
  return std::string(exponential ? "sync sweep " : "linear sweep ") + Shortest(shape.f1) + " .. " +
         Shortest(shape.f2) + " Hz, " + seconds;
}

// The tones' captions: "Harmonics 1000 Hz, THD 0.105 %", "Pulse 1000 Hz, 25 % duty",
// "Jitter test 11025 Hz + 229.69 Hz, 1 LSB", "DIM 3.15 kHz square + 15 kHz, 4:1".
std::string ToneCaption(const Selection& s) {
  char text[96] = {};
  switch (s.speedMode) {
    case kHarmonics: {
      double power = 0.0;
      // Levels in dBc add as powers. For -60 and -70 the sum is 1e-6 + 1e-7 = 1.1e-6, whose root
      // is 0.00105, shown as 0.105 %. An empty list gives 0 %.
      for (const AddedHarmonic& h : HarmonicList(s)) power += std::pow(10.0, h.levelDbc / 10.0);
      std::snprintf(text, sizeof text, "Harmonics %d Hz, THD %.3g %%", s.f1,
                    100.0 * std::sqrt(power));
      return text;
    }
    case kPulse:
      // A frequency below kMinPulseHz is shown as that minimum, not as selected.
      return "Pulse " + std::to_string(std::max(s.f1, kMinPulseHz)) + " Hz, " +
             Shortest(PulseDutyPercent(s)) + " % duty";
    case kJitterTest:
      // Both tones follow from the sample rate: 44100 / 4 = 11025 Hz and 44100 / 192 = 229.6875
      // Hz, shown as 229.69.
      std::snprintf(text, sizeof text, "Jitter test %s + %.2f Hz, 1 LSB",
                    Shortest(s.format.sampleRate / 4.0).c_str(), s.format.sampleRate / 192.0);
      return text;
    case kDim: return "DIM 3.15 kHz square + 15 kHz, 4:1";
    case kCustomTones: {
      // "3 tones, 1 kHz + 1500 Hz + 2 kHz"
      const std::vector<int32_t> hz = CustomToneList(s);
      std::string caption = std::to_string(hz.size()) + " tones, ";
      for (std::size_t i = 0; i < hz.size(); ++i) {
        caption += (i == 0 ? "" : " + ") + CompactHertz(hz[i]);
      }
      return caption;
    }
    default: break;
  }
  // Speeds that no case names end here, which gives TestSignalCaption its empty result.
  return {};
}

}  // namespace

// The caption is sought in three stages: the cases of this switch, then the periodic noises, then
// ToneCaption. A new test signal needs a place in one of them, or its caption is empty.
std::string TestSignalCaption(const Selection& s) {
  const auto pair = [](std::string_view name, const TwoTonePair& p) {
    return std::string(name) + " " + CompactHertz(p.lowHz) + " + " + CompactHertz(p.highHz) + ", " +
           Shortest(static_cast<double>(p.ratio)) + ":1";
  };
  switch (s.speedMode) {
    case kSmpte: return pair("SMPTE", EffectivePair(s, kSmptePair));
    case kDin: return pair("DIN", EffectivePair(s, kDinPair));
    case kCcif: return pair("CCIF", EffectivePair(s, kCcifPair));
    case kMultitone: return "31 tones, 20 Hz .. 20 kHz";
    case kToneBursts: {
      const std::span<const double> bursts = BurstList(s);
      // low and high are iterators into bursts and are dereferenced below, so the list must hold
      // at least one frequency.
      const auto [low, high] = std::minmax_element(bursts.begin(), bursts.end());
      // The preset says no more; other cycles, gaps and the rectangular window are named.
      std::string shape;
      if (s.burstCycles > 0.0) shape += " of " + Shortest(s.burstCycles) + " cycles";
      if (s.burstRectangular) shape += " (rect)";
      if (s.burstGapSeconds) shape += ", " + Shortest(*s.burstGapSeconds) + " s apart";
      const std::string count = std::to_string(bursts.size()) +
                                (bursts.size() == 1 ? " burst" : " bursts") + shape + ", ";
      // A single burst, or several at one frequency, shows that frequency once instead of a range
      // with equal ends.
      if (*low == *high) return count + Shortest(*low) + " Hz";
      return count + Shortest(*low) + " .. " + Shortest(*high) + " Hz";
    }
    case kMeasurementMultitone: {
      // "31 tones, 20 Hz .. 20 kHz, product-free": the centres' count and the plan's band.
      const std::size_t n = MultitoneCentres(s.multitone).size();
      // Unlike CompactHertz, this takes fractions and turns everything from 1000 Hz up into
      // kilohertz, so 1500 becomes "1.5 kHz".
      const auto hertz = [](double hz) {
        return hz >= 1000.0 ? Shortest(hz / 1000.0) + " kHz" : Shortest(hz) + " Hz";
      };
      return std::to_string(n) + (n == 1 ? " tone, " : " tones, ") + hertz(s.multitone.fromHz) +
             " .. " + hertz(s.multitone.toHz) + ", product-free";
    }
    case kSyncSweep:
    case kLinearSweep: return SweepCaption(s);
    default: break;
  }
  if (IsPeriodicNoise(s.speedMode)) return PeriodicNoiseCaption(s);
  return ToneCaption(s);
}

std::string FrequencyCaption(long double hz) {
  char text[64] = {};
  // snprintf returns the length the whole text needs, without its NUL, even when the buffer is too
  // small. That length decides between the two paths below.
  const int n = std::snprintf(text, sizeof text, "%.0Lf Hz", hz);
  if (n < 0) return " Hz";
  // Equality counts as too long because the NUL needs a place as well: a text of 64 characters
  // would lose its last one.
  if (static_cast<std::size_t>(n) >= sizeof text) {
    // A long double can have thousands of digits, so the text is printed again into a string of
    // the measured size. The extra character is room for the NUL, and resize then takes it off.
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.0Lf Hz", hz);
    big.resize(static_cast<std::size_t>(n));
    return big;
  }
  return std::string(text, static_cast<std::size_t>(n));
}

std::string FrequencyCaption(long double hz, const SignalFormat& format) {
  // Beyond 2^53 thousandths (9e12 Hz) the decimal text has no room; no frequency played is.
  constexpr long double kLargest = 9.0e12L;
  // The comparison is negated so that a NaN, for which it is false, also takes the whole-hertz
  // path, as infinities do. Neither could be converted to an integer below.
  if (!AllowsFineValues(format) || !(std::fabs(hz) < kLargest)) return FrequencyCaption(hz);
  // The value is rounded as an integer count of thousandths, so 1414.2136 Hz becomes 1414214 and
  // is shown as "1414.214 Hz".
  const auto millis = static_cast<int64_t>(std::nearbyint(hz * kFrequencyMillisPerHz));
  return ScaledDecimalText(millis, 3) + " Hz";
}

std::string MarkerCaption(long double hz) {
  std::string caption(kMarkerIdleCaption);
  caption += '\r';
  caption += FrequencyCaption(hz);
  return caption;
}

std::string LowerAsciiLetters(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Comparing with the ASCII range keeps the result independent of the locale and leaves the
    // bytes of multi-byte UTF-8 characters, such as the degree sign, unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string ShownLineBreaks(std::string_view text, std::string_view lineBreak) {
  std::string shown;
  // The size is only a first estimate: a lineBreak longer than the break it replaces makes the
  // string grow further.
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      shown += lineBreak;
      // The '\n' of a "\r\n" pair is skipped so that the pair gives one break. In the reverse
      // order, "\n\r", the two count as separate breaks.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace tessimar
