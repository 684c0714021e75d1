#include "synth/FormatRender.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "synth/ExactTones.h"
#include "synth/FineValue.h"
#include "synth/Generator.h"
#include "synth/ManualFrequency.h"
#include "synth/Multitone.h"
#include "synth/Noise.h"
#include "synth/Oscillator.h"
#include "synth/PinkFilter.h"
#include "synth/PreciseOscillator.h"
#include "synth/SampleEncoder.h"
#include "synth/SampleFormat.h"
#include "synth/SampleSink.h"
#include "synth/SettingsDefaults.h"
#include "synth/SignalBuilder.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"
#include "synth/ToneBursts.h"
#include "synth/ToneTable.h"
#include "synth/TwoToneSignal.h"

namespace tessimar {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int64_t kChunkFrames = 4096;  // frames encoded and handed to the sink at a time

// frames44100 frames at 44100 Hz as frames at the rate.
int64_t Scaled(int32_t rate, int64_t frames44100) {
  return FramesAtRate(rate, static_cast<long double>(frames44100) / 44100.0L);
}

int32_t Rate(const Selection& s) { return s.format.sampleRate; }

// The 1.3 s block of looped speeds at the rate.
int64_t BlockFrames(const Selection& s) { return Scaled(Rate(s), kBufferFrames); }

// Frames of one fast sweep of steps tone steps after steps div 3 silent ones. Every step has
// the same whole number of frames: the 44.1 kHz step length (the 1.3 s block divided among the
// steps, rounded down) scaled to the rate and rounded, so the sweep lasts as long as at 44.1 kHz
// to within half a frame per step. Rounding the scaled block down instead would shorten it by
// up to one step count of frames (22 ms at 48 kHz).
int64_t FastSweepFramesAt(const Selection& s, int32_t steps) {
  const int32_t all = steps + steps / 3;
  return Scaled(Rate(s), kBufferFrames / all) * all;
}

int64_t StepFramesAt(const Selection& s) {
  return int64_t{std::clamp(s.stepMillis, 0, kMaxStepMillis)} * Rate(s) / 1000;
}

// Encodes full-scale values and hands them to the sink in chunks.
class EncodedOutput {
 public:
  EncodedOutput(const SignalFormat& format, SampleSink& sink)
      : encoder_(format),
        sink_(sink),
        bytes_(static_cast<std::size_t>(kChunkFrames * 2 * encoder_.bytesPerSample())) {}

  bool Write(const double* values, int64_t frames) {
    while (frames > 0) {
      const int64_t n = std::min(frames, kChunkFrames);
      const auto count = static_cast<std::size_t>(2 * n);
      encoder_.Encode(values, count, bytes_.data());
      if (!sink_.WriteEncoded(bytes_.data(),
                              count * static_cast<std::size_t>(encoder_.bytesPerSample()))) {
        return false;
      }
      values += count;
      frames -= n;
    }
    return true;
  }

  bool Silence(int64_t frames) {
    const std::vector<double> zeros(static_cast<std::size_t>(2 * kChunkFrames), 0.0);
    while (frames > 0) {
      const int64_t n = std::min(frames, kChunkFrames);
      if (!Write(zeros.data(), n)) return false;
      frames -= n;
    }
    return true;
  }

 private:
  SampleEncoder encoder_;
  SampleSink& sink_;
  std::vector<unsigned char> bytes_;
};

// Keeps every encoded byte written to it (a looped block's encoding, to be repeated).
class ByteCollector final : public SampleSink {
 public:
  bool WriteSamples(const int16_t* values, std::size_t valueCount) override {
    static_cast<void>(values);
    static_cast<void>(valueCount);
    return false;
  }
  bool WriteEncoded(const unsigned char* b, std::size_t byteCount) override {
    bytes.insert(bytes.end(), b, b + byteCount);
    return true;
  }
  std::vector<unsigned char> bytes;
};

// One channel's oscillator at the format's rate: the channel's tone table read with a 30-bit
// phase (table sine and square), or the 64-bit phase of the precise oscillator (every precise
// waveform, and the band-limited triangle and sawtooth of either oscillator).
class ChannelVoice {
 public:
  ChannelVoice(Generator& g, Channel channel) : g_(g), channel_(channel) {
    const Selection& s = g.selection;
    const bool left = channel == Channel::kLeft;
    gain_ = static_cast<double>(left ? s.leftGain : s.rightGain);
    if (!left && s.channelMode == kChannels180) gain_ = -gain_;
    precise_ = s.format.oscillator == OscillatorKind::kPrecise;
    additive_ = IsBandLimitedWaveform(s.waveform) || (precise_ && s.waveform == kSquareItem);
    if (!precise_ && !additive_) {
      if (left) {
        BuildLeftTable(g);
      } else {
        BuildRightTable(g);
      }
    }
    SetPhase(left ? g.run.leftPhase : g.run.rightPhase);
  }

  void SetPhase(uint32_t phase30) {
    phase30_ = phase30 & kPhaseMask;
    phase_ = PrecisePhaseOf(phase30_);
  }

  // Both phases on by degrees / 360 of a cycle: the 30-bit one as the default format's step
  // moves it (signed 32-bit product, wrapping), the 64-bit one by the exact fraction.
  void StepPhase(int32_t degrees) {
    const auto d = static_cast<uint32_t>(static_cast<int64_t>(degrees) * kPhaseUnitsPerDegree);
    phase30_ = (phase30_ + d) & kPhaseMask;
    const long double turns = static_cast<long double>(degrees) / 360.0L;
    const long double reduced = turns - std::floor(turns);  // 0 <= reduced < 1
    phase_ += static_cast<uint64_t>(std::nearbyint(reduced * 18446744073709551616.0L));
  }

  // frames values of hz into out[0], out[2], ...
  void Render(double* out, int64_t frames, long double hz) {
    const int32_t rate = Rate(g_.selection);
    if (!precise_ && !additive_) {
      const int16_t* table = channel_ == Channel::kLeft ? g_.leftTable.get() : g_.rightTable.get();
      const long double exact = std::nearbyint(hz * 1073741824.0L / rate);
      long double reduced = std::isfinite(exact) ? std::fmod(exact, 1073741824.0L) : 0.0L;
      if (reduced < 0.0L) reduced += 1073741824.0L;
      const uint32_t increment = static_cast<uint32_t>(reduced) & kPhaseMask;
      uint32_t p = phase30_;
      for (int64_t n = 0; n < frames; ++n) {
        out[2 * n] = table[p >> 15] / 32767.0;
        p = (p + increment) & kPhaseMask;
      }
      phase30_ = p;
      return;
    }
    const uint64_t increment = PrecisePhaseIncrement(hz, rate);
    uint64_t p = phase_;
    if (additive_) {
      wave_.Prepare(g_.selection.waveform, hz);
      for (int64_t n = 0; n < frames; ++n) {
        out[2 * n] = gain_ * wave_.Value(p);
        p += increment;
      }
    } else {
      for (int64_t n = 0; n < frames; ++n) {
        out[2 * n] = gain_ * PreciseSine(p);
        p += increment;
      }
    }
    phase_ = p;
  }

 private:
  Generator& g_;
  Channel channel_;
  double gain_ = 0.0;
  bool precise_ = false;
  bool additive_ = false;
  uint32_t phase30_ = 0;
  uint64_t phase_ = 0;
  BandLimitedWave wave_;
};

// Fade length of 1.75 cycles of hz, at least 147/44100 s.
int64_t FadeFramesAt(int32_t rate, long double hz) {
  const long double f = hz < 1.0L ? 1.0L : hz;
  const auto frames = static_cast<int64_t>(std::floor(7.0L * rate / (4.0L * f)));
  return std::max(frames, Scaled(rate, 147));
}

std::vector<double> RenderFastSweepBlock(Generator& g, int32_t steps) {
  const Selection& s = g.selection;
  const int32_t rate = Rate(s);
  const long double f1 = StartHertz(s) < 1.0L ? 1.0L : StartHertz(s);
  const long double f2 = EndHertz(s) < 1.0L ? 1.0L : EndHertz(s);
  const long double ratio = std::exp(std::log(f2 / f1) / static_cast<long double>(steps - 1));
  const long double increment =
      (EndHertz(s) + 0.01L - StartHertz(s)) / static_cast<long double>(steps - 1);
  const int32_t silentSteps = steps / 3;
  const int64_t frames = FastSweepFramesAt(s, steps);
  const int64_t stepFrames = frames / (steps + silentSteps);
  std::vector<double> block(static_cast<std::size_t>(2 * frames), 0.0);
  ChannelVoice left(g, Channel::kLeft);
  ChannelVoice right(g, Channel::kRight);
  left.SetPhase(0);  // both channels start at phase 0 whatever the channel mode
  right.SetPhase(0);
  const int64_t silentFrames = stepFrames * silentSteps;
  long double hz = StartHertz(s);
  for (int32_t i = 0; i < steps; ++i) {
    double* at = block.data() + 2 * (silentFrames + i * stepFrames);
    left.Render(at, stepFrames, hz);
    right.Render(at + 1, stepFrames, hz);
    hz = s.sweepLinear == 1 ? hz + increment : hz * ratio;
  }
  if (s.declick) {
    const int64_t out = FadeFramesAt(rate, f2);
    if (frames - out > 0) {
      for (int64_t k = 0; k < out; ++k) {
        const double w =
            (std::cos(static_cast<double>(k) * kPi / static_cast<double>(out)) + 1.0) * 0.5;
        block[static_cast<std::size_t>(2 * (frames - out + k))] *= w;
        block[static_cast<std::size_t>(2 * (frames - out + k) + 1)] *= w;
      }
    }
    const int64_t in = FadeFramesAt(rate, f1);
    if (silentFrames + in <= frames) {
      for (int64_t k = 0; k < in; ++k) {
        const double w =
            (std::cos(static_cast<double>(k) * kPi / static_cast<double>(in)) + 1.0) * 0.5;
        block[static_cast<std::size_t>(2 * (silentFrames + in - k))] *= w;
        block[static_cast<std::size_t>(2 * (silentFrames + in - k) + 1)] *= w;
      }
    }
  }
  if (s.trigger) {
    // 10 ms of 2 kHz at kTriggerGain on the right channel, ending 220/44100 s before the tone.
    const int64_t burst = Scaled(rate, 441);
    const int64_t lead = burst + Scaled(rate, 220);
    if (silentFrames >= lead) {
      const uint64_t step = PrecisePhaseIncrement(2000.0L, rate);
      uint64_t p = 0;
      const bool precise = s.format.oscillator == OscillatorKind::kPrecise;
      for (int64_t n = 0; n < burst; ++n) {
        const double v = precise ? static_cast<double>(kTriggerGain) * PreciseSine(p)
                                 : g.triggerTable[static_cast<std::size_t>(p >> 49)] / 32767.0;
        block[static_cast<std::size_t>(2 * (silentFrames - lead + n) + 1)] = v;
        p += step;
      }
    }
  }
  return block;
}

double RightFactor(const Selection& s) {
  return static_cast<double>(s.channelMode == kChannels180 ? -s.rightGain : s.rightGain);
}

std::vector<double> RenderWhiteBlock(Generator& g) {
  const int64_t frames = BlockFrames(g.selection);
  std::vector<double> block(static_cast<std::size_t>(2 * frames));
  NoiseSource& source = g.noise != nullptr ? *g.noise : ProgramNoise();
  const auto left = static_cast<double>(g.selection.leftGain);
  const double right = RightFactor(g.selection);
  for (int64_t i = 0; i < frames; ++i) {
    const double x = source.Next() * 2.0 - 1.0;  // -1 <= x < 1, full scale
    block[static_cast<std::size_t>(2 * i)] = left * x;
    block[static_cast<std::size_t>(2 * i + 1)] = right * x;
  }
  return block;
}

std::vector<double> RenderPinkBlock(Generator& g) {
  const Selection& s = g.selection;
  std::vector<double> mono;
  if (Rate(s) == kSampleRate) {
    const int16_t* built = PinkNoiseBlock();
    mono.assign(built, built + kBufferFrames);
    for (double& v : mono) v /= 32767.0;
  } else {
    mono = PinkFilterBlock(Rate(s), BlockFrames(s));
  }
  std::vector<double> block(2 * mono.size());
  const auto left = static_cast<double>(s.leftGain);
  const double right = RightFactor(s);
  for (std::size_t i = 0; i < mono.size(); ++i) {
    block[2 * i] = left * mono[i];
    block[2 * i + 1] = right * mono[i];
  }
  return block;
}

std::vector<double> RenderImpulseBlock(Generator& g) {
  const Selection& s = g.selection;
  const int32_t rate = Rate(s);
  const int64_t frames = BlockFrames(s);
  std::vector<double> block(static_cast<std::size_t>(2 * frames), 0.0);
  const auto left = static_cast<double>(s.leftGain);
  const double right = RightFactor(s);
  // Raised-cosine pulses of one full cosine period each, peak 1.
  const struct {
    int64_t start;
    int64_t length;
  } pulses[] = {{Scaled(rate, kImpulseStartFrames[0]), Scaled(rate, 252)},
                {Scaled(rate, kImpulseStartFrames[1]), Scaled(rate, 20)}};
  for (const auto& pulse : pulses) {
    for (int64_t m = 1; m < pulse.length && pulse.start + m < frames; ++m) {
      const double v =
          0.5 *
          (1.0 - std::cos(2.0 * kPi * static_cast<double>(m) / static_cast<double>(pulse.length)));
      block[static_cast<std::size_t>(2 * (pulse.start + m))] = left * v;
      block[static_cast<std::size_t>(2 * (pulse.start + m) + 1)] = right * v;
    }
  }
  return block;
}

// Sums of tones of whole cycles per block, as RenderExactTones makes them (the right channel
// inverted in "180 degrees", every tone a quarter cycle ahead in "90 degrees"), in full-scale
// units: the amplitudes add up to the gain, or the block's peak is the gain.
std::vector<double> ExactTonesBlock(const Selection& s, int64_t frames,
                                    const std::vector<ExactTone>& tones, PeakRule rule) {
  const auto n = static_cast<std::size_t>(frames);
  std::vector<double> sine(n);
  for (std::size_t j = 0; j < n; ++j) {
    sine[j] = std::sin(2.0 * kPi * static_cast<double>(j) / static_cast<double>(n));
  }
  double amplitudeSum = 0.0;
  if (rule == PeakRule::kAmplitudeSum) {
    for (const ExactTone& t : tones) amplitudeSum += std::fabs(t.amplitude);
  }
  std::vector<double> block(2 * n);
  for (int channel = 0; channel < 2; ++channel) {
    const bool quarter = channel == 1 && s.channelMode == kChannels90;
    std::vector<double> sum(n, 0.0);
    for (const ExactTone& t : tones) {
      const double phase = t.phase + (quarter ? kPi / 2.0 : 0.0);
      const double sw = t.amplitude * std::cos(phase);
      const double cw = t.amplitude * std::sin(phase);
      const uint64_t step = static_cast<uint64_t>(t.cycles) % n;
      uint64_t index = 0;
      for (std::size_t j = 0; j < n; ++j) {
        sum[j] += sw * sine[index] + cw * sine[(index + n / 4) % n];
        index = (index + step) % n;
      }
    }
    double peak = amplitudeSum;
    if (peak == 0.0) {
      for (const double v : sum) peak = std::max(peak, std::fabs(v));
    }
    const double gain = channel == 0 ? static_cast<double>(s.leftGain) : RightFactor(s);
    const double scale = peak > 0.0 ? gain / peak : 0.0;
    for (std::size_t j = 0; j < n; ++j)
      block[2 * j + static_cast<std::size_t>(channel)] = sum[j] * scale;
  }
  return block;
}

std::vector<double> RenderPairBlock(const Selection& s, const TwoTonePair& standard) {
  const TwoTonePair pair = EffectivePair(s, standard);
  return ExactTonesBlock(s, Rate(s),
                         {ExactTone{pair.lowHz, static_cast<double>(pair.ratio), 0.0},
                          ExactTone{pair.highHz, 1.0, 0.0}},
                         PeakRule::kAmplitudeSum);
}

// The multitone's block keeps its length in seconds (65536 / 44100 s), in a multiple of 4
// frames; each 1/3-octave centre on its nearest bin of that block.
int64_t MultitoneFramesAt(int32_t rate) { return Scaled(rate, kMultitoneFrames) / 4 * 4; }

std::vector<double> RenderMultitoneBlock(const Selection& s) {
  const int64_t frames = MultitoneFramesAt(Rate(s));
  std::vector<ExactTone> tones;
  for (int32_t k = 1; k <= kMultitoneTones; ++k) {
    const double hz = 1000.0 * std::pow(10.0, (k - 18) / 10.0);
    const auto bin = static_cast<int32_t>(std::lround(hz * static_cast<double>(frames) / Rate(s)));
    const double phase = kPi * (k - 1) * (k - 1) / kMultitoneTones;
    tones.push_back(ExactTone{bin, 1.0, std::remainder(phase, 2.0 * kPi)});
  }
  return ExactTonesBlock(s, frames, tones, PeakRule::kBlockPeak);
}

int64_t BurstFramesAt(int32_t rate, double hz) {
  return std::llround(kBurstCycles * rate / std::max(hz, kMinBurstHz));
}

std::vector<double> RenderBurstsBlock(const Selection& s) {
  const int32_t rate = Rate(s);
  int64_t frames = 0;
  for (const double hz : BurstList(s)) frames += BurstFramesAt(rate, hz) + rate;
  std::vector<double> block(static_cast<std::size_t>(2 * frames), 0.0);
  const auto left = static_cast<double>(s.leftGain);
  const double right = RightFactor(s);
  const double offset = s.channelMode == kChannels90 ? kPi / 2.0 : 0.0;
  int64_t w = 0;
  for (const double hz : BurstList(s)) {
    const int64_t length = BurstFramesAt(rate, hz);
    for (int64_t j = 0; j < length; ++j) {
      const double x = static_cast<double>(j) / static_cast<double>(length);
      const double window = 0.5 * (1.0 - std::cos(2.0 * kPi * x));
      const double angle = 2.0 * kPi * kBurstCycles * x;
      block[static_cast<std::size_t>(2 * (w + j))] = left * window * std::sin(angle);
      block[static_cast<std::size_t>(2 * (w + j) + 1)] = right * window * std::sin(angle + offset);
    }
    w += length + rate;  // then a second of silence
  }
  return block;
}

std::vector<double> RenderLoopedBlock(Generator& g) {
  switch (g.selection.speedMode) {
    case kFastStepped: return RenderFastSweepBlock(g, kFastSteppedSteps);
    case kFastSmooth: return RenderFastSweepBlock(g, kFastSmoothSteps);
    case kWhiteNoise: return RenderWhiteBlock(g);
    case kPinkNoise: return RenderPinkBlock(g);
    case kImpulse: return RenderImpulseBlock(g);
    case kSmpte: return RenderPairBlock(g.selection, kSmptePair);
    case kDin: return RenderPairBlock(g.selection, kDinPair);
    case kCcif: return RenderPairBlock(g.selection, kCcifPair);
    case kMultitone: return RenderMultitoneBlock(g.selection);
    case kToneBursts: return RenderBurstsBlock(g.selection);
    default: break;
  }
  return {};
}

// The slow plan's step frequencies from f1 (with its thousandths) towards f2.
std::vector<long double> PlanAtRate(const Selection& s) {
  const int32_t n = s.stepCount < 2 ? 2 : s.stepCount;
  const long double f1 = StartHertz(s) < 1.0L ? 1.0L : StartHertz(s);
  const long double f2 = EndHertz(s) < 1.0L ? 1.0L : EndHertz(s);
  const long double ratio = std::exp(std::log(f2 / f1) / static_cast<long double>(n - 1));
  const long double increment =
      (EndHertz(s) + 0.01L - StartHertz(s)) / static_cast<long double>(n - 1);
  std::vector<long double> plan(static_cast<std::size_t>(std::max(s.stepCount, 1)));
  plan[0] = StartHertz(s);
  for (std::size_t i = 1; i < plan.size(); ++i) {
    plan[i] = s.sweepLinear == 1 ? plan[i - 1] + increment : plan[i - 1] * ratio;
  }
  return plan;
}

// The phase steps due while playing, on the frames put out since the start.
class PhaseStepsDue {
 public:
  PhaseStepsDue(const FormatPhaseStepping& stepping, int32_t rate)
      : enabled_(stepping.enabled && stepping.degrees != 0),
        degrees_(stepping.degrees),
        period_(int64_t{std::clamp(stepping.periodSeconds, defaults::kMinPhaseStepPeriod,
                                   defaults::kMaxPhaseStepPeriod)} *
                rate),
        next_(period_) {}

  bool enabled() const { return enabled_; }
  int32_t degrees() const { return degrees_; }
  int64_t period() const { return period_; }
  // First frame at which the next step falls due (enabled only).
  int64_t nextTick() const { return next_; }

  // Notes the ticks up to frame; true when a step is waiting there.
  bool WaitingAt(int64_t frame) {
    if (enabled_ && frame >= next_) {
      waiting_ = true;
      next_ += ((frame - next_) / period_ + 1) * period_;
    }
    return waiting_;
  }
  void Made() { waiting_ = false; }

 private:
  bool enabled_ = false;
  int32_t degrees_ = 0;
  int64_t period_ = 1;
  int64_t next_ = 1;
  bool waiting_ = false;
};

// Where a played render stands: the frames put out so far, the phase steps due and the events
// noted (either may be absent).
struct PlayPosition {
  int64_t frame = 0;
  PhaseStepsDue* due = nullptr;
  std::vector<FormatEvent>* events = nullptr;

  void Note(const FormatEvent& e) const {
    if (events != nullptr) events->push_back(e);
  }
};

// Writes the plan's steps, at most frames frames of them. With markers (playing only), a step
// whose frequency enters a new half-octave band is silent instead, as the output run plays it:
// the phases stand still through it and the plan goes on with the next step. A phase step due
// is made as the next tone step begins.
bool RenderSteps(Generator& g, EncodedOutput& out, int64_t frames, PlayPosition& at) {
  const std::vector<long double> plan = PlanAtRate(g.selection);
  const int64_t stepFrames = StepFramesAt(g.selection);
  std::vector<double> step(static_cast<std::size_t>(2 * stepFrames));
  ChannelVoice left(g, Channel::kLeft);
  ChannelVoice right(g, Channel::kRight);
  int32_t shownMarker = MarkerIndex(plan.front());
  for (const long double hz : plan) {
    if (frames <= 0) break;
    const int64_t n = std::min(frames, stepFrames);
    const int32_t marker = MarkerIndex(hz);
    if (g.selection.markersEnabled && marker != shownMarker) {
      shownMarker = marker;
      at.Note({.kind = FormatEvent::Kind::kMarkerGap, .frame = at.frame, .hz = hz});
      if (at.due != nullptr) at.due->WaitingAt(at.frame);
      if (!out.Silence(n)) return false;
    } else {
      if (at.due != nullptr && at.due->WaitingAt(at.frame)) {
        left.StepPhase(at.due->degrees());
        right.StepPhase(at.due->degrees());
        at.due->Made();
        at.Note({.kind = FormatEvent::Kind::kPhaseStep,
                 .frame = at.frame,
                 .degrees = at.due->degrees()});
      }
      at.Note({.kind = FormatEvent::Kind::kStep, .frame = at.frame, .hz = hz});
      left.Render(step.data(), stepFrames, hz);
      right.Render(step.data() + 1, stepFrames, hz);
      if (!out.Write(step.data(), n)) return false;
    }
    frames -= n;
    at.frame += n;
  }
  return true;
}

// The steady tones' frequencies: No sweep at f1 with its thousandths; Manual where the bars put
// each channel.
void SteadyFrequencies(Generator& g, ManualTuning* manual, long double& left, long double& right) {
  const Selection& s = g.selection;
  left = right = StartHertz(s);
  if (s.speedMode == kManual && manual != nullptr) {
    // As PrepareSignal sets up "Manual", with the ends' thousandths kept; the bars then give
    // each channel its frequency between them (ManualBarChanged).
    const int32_t n = s.stepCount < 2 ? 2 : s.stepCount;
    const long double f1 = StartHertz(s) < 1.0L ? 1.0L : StartHertz(s);
    const long double f2 = EndHertz(s) < 1.0L ? 1.0L : EndHertz(s);
    g.run.stepRatio = std::exp(std::log(f2 / f1) / static_cast<long double>(n - 1));
    g.run.inverseStepRatio = 1.0L / g.run.stepRatio;
    g.run.stepIncrement = (EndHertz(s) + 0.01L - StartHertz(s)) / static_cast<long double>(n - 1);
    g.run.leftFrequency = g.run.rightFrequency = StartHertz(s);
    manual->ApplyManualFrequencies(g);
    left = g.run.leftFrequency;
    right = g.run.rightFrequency;
  }
}

}  // namespace

std::vector<FormatMark> FormatSweepSteps(const Selection& s) {
  std::vector<FormatMark> marks;
  if (s.speedMode != kFastStepped) return marks;
  // The frequencies as RenderFastSweepBlock steps through them.
  constexpr int32_t kSteps = kFastSteppedSteps;
  const long double f1 = StartHertz(s) < 1.0L ? 1.0L : StartHertz(s);
  const long double f2 = EndHertz(s) < 1.0L ? 1.0L : EndHertz(s);
  const long double ratio = std::exp(std::log(f2 / f1) / static_cast<long double>(kSteps - 1));
  const long double increment =
      (EndHertz(s) + 0.01L - StartHertz(s)) / static_cast<long double>(kSteps - 1);
  const int64_t stepFrames = FastSweepFramesAt(s, kSteps) / (kSteps + kSteps / 3);
  long double hz = StartHertz(s);
  for (int32_t i = 0; i < kSteps; ++i) {
    marks.push_back({(kSteps / 3 + i) * stepFrames, hz});
    hz = s.sweepLinear == 1 ? hz + increment : hz * ratio;
  }
  return marks;
}

int64_t FormatImpulseStart(const Selection& s, int index) {
  return Scaled(Rate(s), kImpulseStartFrames[index == 0 ? 0 : 1]);
}

std::vector<long double> FormatSlowPlan(const Selection& s) { return PlanAtRate(s); }

int64_t FormatStepFrames(const Selection& s) { return StepFramesAt(s); }

std::string FormatModeProblem(const Selection& s) {
  if (std::string problem = FormatProblem(s.format); !problem.empty()) return problem;
  const SpeedTraits* speed = FindSpeed(s.speedMode);
  if (speed == nullptr) return "no such speed";
  return {};
}

int64_t FormatPassFrames(const Selection& s) {
  switch (s.speedMode) {
    case kFastStepped: return FastSweepFramesAt(s, kFastSteppedSteps);
    case kFastSmooth: return FastSweepFramesAt(s, kFastSmoothSteps);
    case kWhiteNoise:
    case kPinkNoise:
    case kImpulse: return BlockFrames(s);
    case kSmpte:
    case kDin:
    case kCcif: return Rate(s);
    case kMultitone: return MultitoneFramesAt(Rate(s));
    case kToneBursts: {
      int64_t frames = 0;
      for (const double hz : BurstList(s)) frames += BurstFramesAt(Rate(s), hz) + Rate(s);
      return frames;
    }
    case kSlow:
    case kSlowLoop: return s.stepCount > 0 ? int64_t{s.stepCount} * StepFramesAt(s) : 0;
    default: break;
  }
  return 0;
}

int64_t FormatPlayedFrames(const Selection& s, int64_t frames) {
  if (s.speedMode == kSlow) return std::min(frames, FormatPassFrames(s));
  return frames;
}

bool RenderFormatPass(Generator& g, SampleSink& sink, ManualTuning* manual,
                      std::vector<FormatEvent>* events) {
  static_cast<void>(manual);
  EncodedOutput out(g.selection.format, sink);
  if (IsLoopedMode(g.selection.speedMode)) {
    const std::vector<double> block = RenderLoopedBlock(g);
    const auto frames = static_cast<int64_t>(block.size() / 2);
    if (events != nullptr) {
      events->push_back({.kind = FormatEvent::Kind::kBlock, .frame = 0, .blockFrames = frames});
    }
    return out.Write(block.data(), frames);
  }
  if (IsSlowMode(g.selection.speedMode)) {
    if (events != nullptr) events->reserve(static_cast<std::size_t>(g.selection.stepCount) + 1);
    PlayPosition at{.events = events};
    return RenderSteps(g, out, FormatPassFrames(g.selection), at);
  }
  return true;  // a steady tone has no pass
}

bool RenderFormatPlayed(Generator& g, SampleSink& sink, int64_t frames, ManualTuning* manual,
                        const FormatPhaseStepping& stepping, std::vector<FormatEvent>* events) {
  EncodedOutput out(g.selection.format, sink);
  frames = FormatPlayedFrames(g.selection, frames);
  PhaseStepsDue due(stepping, Rate(g.selection));
  PlayPosition at{.due = &due, .events = events};
  if (events != nullptr) {
    // Room for every event the run can note, so that none allocates while writing: a step or
    // marker gap per step, a phase step per period, a restart per second.
    const int64_t spans = frames / std::max<int64_t>(1, StepFramesAt(g.selection)) +
                          frames / due.period() + frames / Rate(g.selection) + 8;
    events->reserve(static_cast<std::size_t>(IsSlowMode(g.selection.speedMode) ? 2 * spans
                                             : due.enabled() ? frames / due.period() + 8
                                                             : 8));
  }
  if (IsLoopedMode(g.selection.speedMode)) {
    // The block is encoded once and its bytes repeated, as a device loops the encoded block:
    // with TPDF dither every pass carries the same dither, so what plays is one pass again and
    // again.
    const std::vector<double> block = RenderLoopedBlock(g);
    const auto blockFrames = static_cast<int64_t>(block.size() / 2);
    at.Note({.kind = FormatEvent::Kind::kBlock, .frame = 0, .blockFrames = blockFrames});
    ByteCollector encoded;
    EncodedOutput once(g.selection.format, encoded);
    if (!once.Write(block.data(), blockFrames)) return false;
    const int64_t bytesPerFrame = BytesPerFrame(g.selection.format);
    while (frames > 0 && blockFrames > 0) {
      const int64_t n = std::min(frames, blockFrames);
      if (!sink.WriteEncoded(encoded.bytes.data(), static_cast<std::size_t>(n * bytesPerFrame))) {
        return false;
      }
      frames -= n;
    }
    return true;
  }
  if (IsSlowMode(g.selection.speedMode)) {
    const int64_t pass = FormatPassFrames(g.selection);
    const int64_t pause = Rate(g.selection);  // "Slow - loop" waits a second before again
    int32_t restarts = 0;
    while (frames > 0) {
      const int64_t n = std::min(frames, pass);
      if (!RenderSteps(g, out, n, at)) return false;
      frames -= n;
      if (g.selection.speedMode != kSlowLoop || frames <= 0) break;
      const int64_t quiet = std::min(frames, pause);
      if (!out.Silence(quiet)) return false;
      frames -= quiet;
      at.frame += quiet;
      if (frames > 0) {
        at.Note({.kind = FormatEvent::Kind::kRestart, .frame = at.frame, .count = ++restarts});
      }
    }
    return true;
  }
  long double leftHz = 0.0L;
  long double rightHz = 0.0L;
  SteadyFrequencies(g, manual, leftHz, rightHz);
  ChannelVoice left(g, Channel::kLeft);
  ChannelVoice right(g, Channel::kRight);
  std::vector<double> chunk(static_cast<std::size_t>(2 * kChunkFrames));
  while (frames > 0) {
    int64_t n = std::min(frames, kChunkFrames);
    if (due.enabled()) n = std::min(n, due.nextTick() - at.frame);  // a step falls due there
    left.Render(chunk.data(), n, leftHz);
    right.Render(chunk.data() + 1, n, rightHz);
    if (!out.Write(chunk.data(), n)) return false;
    frames -= n;
    at.frame += n;
    if (frames > 0 && due.WaitingAt(at.frame)) {
      left.StepPhase(due.degrees());
      right.StepPhase(due.degrees());
      due.Made();
      at.Note({.kind = FormatEvent::Kind::kPhaseStep, .frame = at.frame, .degrees = due.degrees()});
    }
  }
  return true;
}

struct FormatStepVoices::Impl {
  Impl(Generator& g, int64_t maxFrames)
      : left(g, Channel::kLeft),
        right(g, Channel::kRight),
        encoder(g.selection.format),
        values(static_cast<std::size_t>(2 * std::max<int64_t>(maxFrames, 0))) {}
  ChannelVoice left;
  ChannelVoice right;
  SampleEncoder encoder;
  std::vector<double> values;
};

FormatStepVoices::FormatStepVoices(Generator& g, int64_t maxFrames)
    : impl_(std::make_unique<Impl>(g, maxFrames)) {}

FormatStepVoices::~FormatStepVoices() = default;

void FormatStepVoices::Render(unsigned char* out, int64_t frames, long double leftHz,
                              long double rightHz) {
  Impl& d = *impl_;
  frames = std::min(frames, static_cast<int64_t>(d.values.size() / 2));
  d.left.Render(d.values.data(), frames, leftHz);
  d.right.Render(d.values.data() + 1, frames, rightHz);
  d.encoder.Encode(d.values.data(), static_cast<std::size_t>(2 * frames), out);
}

void FormatStepVoices::Silence(unsigned char* out, int64_t frames) {
  Impl& d = *impl_;
  frames = std::min(frames, static_cast<int64_t>(d.values.size() / 2));
  std::fill_n(d.values.begin(), 2 * frames, 0.0);
  d.encoder.Encode(d.values.data(), static_cast<std::size_t>(2 * frames), out);
}

void FormatStepVoices::StepPhase(int32_t degrees) {
  impl_->left.StepPhase(degrees);
  impl_->right.StepPhase(degrees);
}

int64_t PrepareFormatSteps(Generator& g, ManualTuning* manual) {
  Selection& s = g.selection;
  std::vector<long double>().swap(g.run.stepPlan);
  long double left = StartHertz(s);
  long double right = left;
  if (IsSlowMode(s.speedMode)) {
    g.run.stepPlan = PlanAtRate(s);
    left = right = g.run.stepPlan.front();
  } else {
    SteadyFrequencies(g, manual, left, right);
  }
  g.run.leftFrequency = left;
  g.run.rightFrequency = right;
  g.run.shownMarker = MarkerIndex(left);
  g.run.currentMarker = g.run.shownMarker;
  return StepFramesAt(s);
}

}  // namespace tessimar
