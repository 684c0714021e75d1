// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/SignalFormat.h"

#include <algorithm>
#include <cmath>

namespace tessimar {

// Converts durations to frame counts, maps the format's enums to short names and back, and checks
// or captions a whole SignalFormat. Each reverse lookup runs the forward name function over a list
// of candidates, so the spellings live in one place. FormatCaption does no checking of its own;
// FormatProblem does that.
int64_t FramesAtRate(int32_t sampleRate, long double seconds) {
  return static_cast<int64_t>(std::llround(seconds * static_cast<long double>(sampleRate)));
}

// Goes through seconds, so the duration is kept and the count changes: 57330 frames are 1.3 s,
// which gives 62400 at 48000 Hz.
int64_t ScaledFrames(int32_t sampleRate, int64_t frames44100) {
  return FramesAtRate(sampleRate, static_cast<long double>(frames44100) / 44100.0L);
}

std::string_view EncodingName(SampleEncoding e) {
  switch (e) {
    case SampleEncoding::kS24: return "s24";
    case SampleEncoding::kF32: return "f32";
    // Leaves the switch so that the final return serves both 16-bit and a value outside the enum.
    case SampleEncoding::kS16: break;
  }
  return "s16";
}

std::string_view OscillatorName(OscillatorKind o) {
  return o == OscillatorKind::kPrecise ? "precise" : "table";
}

std::string_view DitherName(DitherKind d) { return d == DitherKind::kTpdf ? "tpdf" : "none"; }

// The match is exact and case-sensitive. A new encoding must join this list as well as
// EncodingName, or its name gives nullopt.
std::optional<SampleEncoding> EncodingFromName(std::string_view name) {
  for (const SampleEncoding e :
       {SampleEncoding::kS16, SampleEncoding::kS24, SampleEncoding::kF32}) {
    if (EncodingName(e) == name) return e;
  }
  return std::nullopt;
}

std::optional<OscillatorKind> OscillatorFromName(std::string_view name) {
  for (const OscillatorKind o : {OscillatorKind::kTable, OscillatorKind::kPrecise}) {
    if (OscillatorName(o) == name) return o;
  }
  return std::nullopt;
}

std::optional<DitherKind> DitherFromName(std::string_view name) {
  for (const DitherKind d : {DitherKind::kNone, DitherKind::kTpdf}) {
    if (DitherName(d) == name) return d;
  }
  return std::nullopt;
}

bool IsSupportedRate(int32_t sampleRate) {
  return std::find(kSampleRates.begin(), kSampleRates.end(), sampleRate) != kSampleRates.end();
}

// Only the first failing check is reported, so 24-bit dithered output from the table oscillator
// gets the encoding message.
std::string FormatProblem(const SignalFormat& f) {
  if (!IsSupportedRate(f.sampleRate)) {
    return "the sample rate must be 44100, 48000, 88200, 96000 or 192000 Hz, not " +
           std::to_string(f.sampleRate);
  }
  if (f.channels != 2 || f.channelMask != kStereoMask) {
    return "only the two front channels are made, not " + std::to_string(f.channels) + " channels";
  }
  if (f.dither == DitherKind::kTpdf) {
    if (f.encoding != SampleEncoding::kS16) {
      return "dither applies to 16-bit output only, not " + std::string(EncodingName(f.encoding));
    }
    if (f.oscillator != OscillatorKind::kPrecise) {
      return "dither needs the precise oscillator: the table's samples are 16-bit already";
    }
  }
  return {};
}

std::string FormatCaption(const SignalFormat& f) {
  std::string text;
  if (f.sampleRate % 1000 == 0) {
    text = std::to_string(f.sampleRate / 1000);
  } else {
    // One decimal, cut rather than rounded: 44100 leaves 100, and 100 / 100 gives "44.1".
    text = std::to_string(f.sampleRate / 1000) + "." + std::to_string(f.sampleRate % 1000 / 100);
  }
  text += " kHz ";
  text += f.encoding == SampleEncoding::kF32   ? "float"
          : f.encoding == SampleEncoding::kS24 ? "24-bit"
                                               : "16-bit";
  if (f.oscillator == OscillatorKind::kPrecise) text += " precise";
  if (f.dither == DitherKind::kTpdf) text += " TPDF";
  return text;
}

}  // namespace tessimar
