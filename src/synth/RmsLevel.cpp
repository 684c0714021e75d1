// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/RmsLevel.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <cstdio>
#include "synth/FineValue.h"
#include "synth/Generator.h"
#include "synth/NoiseSource.h"
#include "synth/PeriodicNoise.h"
#include "synth/SignalSource.h"
#include "synth/SpeedMode.h"

namespace tessimar {
namespace {

constexpr long double kSqrtHalf = 0.707106781186547524400844362104849039L;
// A peak gain above full scale by more than this is refused (rounding of the measured RMS
// leaves a full-scale square, say, a few parts in 10^12 over 1).
constexpr long double kFullScaleSlack = 1e-9L;

// Sum of squares and peak of one channel's values in units of full scale.
struct ChannelMeasure {
  long double squares = 0.0L;
  long double peak = 0.0L;
  int64_t count = 0;
  void Add(long double v) {
    squares += v * v;
    peak = std::max(peak, std::fabs(v));
    ++count;
  }
  long double Rms() const { return count > 0 ? std::sqrt(squares / count) : 0.0L; }
};

struct BothMeasures {
  ChannelMeasure left;
  ChannelMeasure right;
};

// Interleaved frames of bytes in format f, added to m.
void Measure(const unsigned char* bytes, int64_t frames, const SignalFormat& f, BothMeasures& m) {
  for (int64_t n = 0; n < 2 * frames; ++n) {
    long double v = 0.0L;
    switch (f.encoding) {
      case SampleEncoding::kS16: {
        int16_t x = 0;
        std::memcpy(&x, bytes + 2 * n, 2);
        v = x / 32767.0L;
        break;
      }
      case SampleEncoding::kS24: {
        const unsigned char* p = bytes + 3 * n;
        int32_t x = p[0] | (p[1] << 8) | (p[2] << 16);
        if (x & 0x800000) x -= 0x1000000;
        v = x / 8388607.0L;
        break;
      }
      case SampleEncoding::kF32: {
        float x = 0.0F;
        std::memcpy(&x, bytes + 4 * n, 4);
        v = x;
        break;
      }
    }
    (n % 2 == 0 ? m.left : m.right).Add(v);
  }
}

// The signal of g's selection at unit gain on both channels, measured: the looped block, or
// frames of the steady tone.
BothMeasures MeasureUnitGain(const Generator& g, int64_t steadyFrames) {
  Generator probe;
  probe.selection = g.selection;
  probe.selection.levelRms = false;
  probe.selection.leftGain = probe.selection.rightGain = 1.0L;
  // The same draws as the start that follows: a copy of the source it will use.
  NoiseSource draws = g.noise != nullptr ? *g.noise : ProgramNoise();
  probe.noise = &draws;
  BothMeasures m;
  SourceOptions options;
  options.onePass = steadyFrames == 0;
  SignalSource source(probe, nullptr, options);
  if (source.blockHeld()) {
    Measure(source.blockBytes(), source.blockFrames(), probe.selection.format, m);
    return m;
  }
  // A steady tone's frames, or a pass made as it is pulled (a long sweep), a piece at a time.
  const int64_t frames = source.looped() ? source.blockFrames() : steadyFrames;
  std::vector<unsigned char> room(static_cast<std::size_t>(4096 * source.bytesPerFrame()));
  for (int64_t done = 0; done < frames;) {
    const int64_t n = source.Render(std::min<int64_t>(4096, frames - done), room.data(), nullptr);
    if (n <= 0) break;
    Measure(room.data(), n, probe.selection.format, m);
    done += n;
  }
  return m;
}

std::string Hundredths(long double db) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(db));
  return text;
}

}  // namespace

PeakGains RmsPeakGains(const Generator& g) {
  const Selection& s = g.selection;
  PeakGains out{.left = s.leftGain, .right = s.rightGain, .found = true, .problem = {}};
  if (!s.levelRms) return out;
  const SpeedTraits* speed = FindSpeed(s.speedMode);
  if (speed == nullptr) return out;
  const bool waveRow = speed->fastSweep || speed->kind != SpeedKind::kLooped;
  if (waveRow && s.waveform == Waveform::kSine) return out;  // RMS = peak / sqrt(2)
  // The periodic noises are made at the RMS their gain asks for already (PeriodicNoise.h); their
  // block at unit gain passes full scale, so a measurement of it would read clipped samples.
  if (IsPeriodicNoise(s.speedMode)) return out;
  const std::string name(speed->shortForm);
  std::string wave(kWaveformItems[static_cast<std::size_t>(s.waveform)]);
  wave[0] = static_cast<char>(wave[0] - 'A' + 'a');
  if (waveRow && s.speedMode != kNoSweep) {
    out.found = false;
    out.problem = "--level-is rms: a " + wave +
                  "'s RMS changes with its frequency as partials pass half the rate, so --speed " +
                  name + " takes an RMS level with --waveform sine only (or give --level-is peak)";
    return out;
  }
  int64_t steadyFrames = 0;
  if (waveRow) {
    // A whole number of cycles, at least a second's worth.
    const long double hz = StartHertz(s);
    const long double cycles = std::max(1.0L, std::ceil(hz));
    steadyFrames = std::max<int64_t>(1, std::llround(cycles * s.format.sampleRate / hz));
  }
  const BothMeasures m = MeasureUnitGain(g, steadyFrames);
  long double* gains[] = {&out.left, &out.right};
  const ChannelMeasure* measures[] = {&m.left, &m.right};
  long double highest = 0.0L;  // dB: the highest RMS level both channels can take
  bool first = true;
  bool clips = false;
  for (int i = 0; i < 2; ++i) {
    if (*gains[i] == 0.0L) continue;  // a channel switched off stays silent
    const long double rms = measures[i]->Rms();
    if (!(rms > 0.0L)) {
      out.found = false;
      out.problem = "--level-is rms: " + name + " is silent at full scale, it has no RMS to set";
      return out;
    }
    const long double peakGain = std::fabs(*gains[i]) * kSqrtHalf / rms;
    const long double room = -20.0L * std::log10(measures[i]->peak * kSqrtHalf / rms);
    highest = first ? room : std::min(highest, room);
    first = false;
    if (measures[i]->peak * peakGain > 1.0L + kFullScaleSlack) clips = true;
    *gains[i] = *gains[i] < 0.0L ? -peakGain : peakGain;
  }
  if (clips) {
    out.found = false;
    out.problem =
        "--level-is rms: " + name + " at this RMS level would pass full scale (crest factor " +
        Hundredths(-highest + 20.0L * std::log10(2.0L) / 2.0L) +
        " dB); the highest RMS level it takes is " + Hundredths(highest) + " dBFS (a level of " +
        Hundredths(std::ceil(-highest * 100.0L) / 100.0L) + " dB below full scale)";
  }
  return out;
}

std::string RmsLevelProblem(const Selection& s) {
  if (!s.levelRms) return {};
  Generator probe;
  probe.selection = s;
  return RmsPeakGains(probe).problem;
}

}  // namespace tessimar
