// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MultitoneOptions.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "synth/FineValue.h"
#include "synth/MultitonePlan.h"
#include "synth/SpeedMode.h"

namespace tessimar::cli {
namespace {

// Accepts the text only if from_chars consumes all of it, so "1e3" gives 1000 while "20Hz", " 20"
// and an empty text give nullopt. from_chars also reads "inf" and "nan", hence the isfinite test.
std::optional<double> Real(const std::string& text) {
  double v = 0.0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

// Same whole-text rule as Real: "4096.0" and "1e3" stop at the first character that is no digit
// and are refused, as is a number too large for int64_t.
std::optional<int64_t> Whole(const std::string& text) {
  int64_t v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

// The sign is printed for positive values too; FinishMultitoneOptions relies on that when it cuts
// off the first character.
std::string Db(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.2f dB", v);
  return text;
}

}  // namespace

// Stores each value as typed and checks nothing, because the limits depend on the rate and on
// other options, which are settled only after parsing. CLI11 keeps references to the fields, so o
// must outlive the parse.
void AddMultitoneOptions(CLI::App& app, command::CommandOptions& o) {
  app.add_option("--spacing", o.spacingText,
                 "measurement-multitone: tone centres third-octave (default), octave, decade:N "
                 "(N per decade, 1..50) or linear")
      ->type_name("third-octave|octave|decade:N|linear");
  app.add_option("--count", o.countText,
                 "measurement-multitone with --spacing linear: tones from --from to --to, "
                 "1..200 (default 31)")
      ->type_name("N");
  app.add_option("--from", o.fromText,
                 "measurement-multitone: lowest tone centre in Hz, 1 or more (default 20)")
      ->type_name("HZ");
  app.add_option("--to", o.toText,
                 "measurement-multitone: highest tone centre in Hz, below half the rate "
                 "(default 20000)")
      ->type_name("HZ");
  // --length is registered once with the noises' options (CommandOptions.cpp): one word for
  // the block of every 2^n-frame signal.
  app.add_option("--level-sets", o.levelSetsText,
                 "measurement-multitone: what the level sets: peak, the block's largest sample "
                 "(default, never clips); tone, each tone's peak (0 dB: a full-scale sine); "
                 "rms, the sum's RMS (0 dB: the RMS of a full-scale sine)")
      ->type_name("peak|tone|rms");
}

// Returns at the first problem, with the values accepted so far already in the plan. An option not
// typed leaves the plan's own value. Spacing is read before the count, and the level check comes
// last because it needs the finished plan.
std::string FinishMultitoneOptions(command::CommandOptions& o) {
  MultitonePlan& plan = o.multitone;
  const bool ours = o.speedMode == kMeasurementMultitone;
  for (const auto& [name, text] :
       {std::pair{"--spacing", &o.spacingText}, std::pair{"--count", &o.countText},
        std::pair{"--from", &o.fromText}, std::pair{"--to", &o.toText},
        std::pair{"--level-sets", &o.levelSetsText}}) {
    // Tests whether the option was given, not what it holds. This has to run before the early
    // return below, or a multitone option typed with another signal would be silently ignored.
    if (*text && !ours) {
      return std::string(name) + ": applies to --signal measurement-multitone only";
    }
  }
  if (!ours) return {};
  if (o.spacingText) {
    const std::string& v = *o.spacingText;
    if (v == "third-octave") {
      plan.spacing = ToneSpacing::kThirdOctave;
    } else if (v == "octave") {
      plan.spacing = ToneSpacing::kOctave;
    } else if (v == "linear") {
      plan.spacing = ToneSpacing::kLinear;
    } else if (const std::optional<int64_t> n =
                   v.rfind("decade:", 0) == 0 ? Whole(v.substr(7)) : std::nullopt;
               n && *n >= 1 && *n <= 50) {
      // For "decade:10" the text from position 7 is "10", so perDecade becomes 10. "decade:",
      // "decade:2.5" and "decade:51" fail the condition and reach the message below.
      plan.spacing = ToneSpacing::kPerDecade;
      plan.perDecade = static_cast<int32_t>(*n);
    } else {
      return "--spacing: must be third-octave, octave, decade:N (N a whole number 1 to 50) or "
             "linear, not " +
             v;
    }
  }
  if (o.countText) {
    if (plan.spacing != ToneSpacing::kLinear) {
      return "--count: applies to --spacing linear only (the other spacings take every centre "
             "from --from to --to)";
    }
    const std::optional<int64_t> n = Whole(*o.countText);
    // The message spells out 200, so it has to change together with kMaxMultitoneTones.
    if (!n || *n < 1 || *n > kMaxMultitoneTones) {
      return "--count: must be a whole number of tones from 1 to 200, not " + *o.countText;
    }
    plan.count = static_cast<int32_t>(*n);
  }
  // Dividing by 2.0 keeps the half of an odd rate: 11025 gives 5512.5. The limit itself is
  // excluded, so at 44100 a tone at 22050 is refused.
  const double nyquist = o.format.sampleRate / 2.0;
  if (o.fromText) {
    const std::optional<double> v = Real(*o.fromText);
    if (!v || *v < 1.0 || *v >= nyquist) {
      return "--from: must be a frequency in Hz from 1 to below half the rate, not " + *o.fromText;
    }
    plan.fromHz = *v;
  }
  if (o.toText) {
    const std::optional<double> v = Real(*o.toText);
    if (!v || *v < 1.0 || *v >= nyquist) {
      return "--to: must be a frequency in Hz from 1 to below half the rate (" +
             std::to_string(o.format.sampleRate / 2) + " Hz), not " + *o.toText;
    }
    plan.toHz = *v;
  }
  // Compares the plan's values, so a bound left at its default counts too: --from 21000 alone is
  // refused against the default 20000. Equal ends pass.
  if (!(plan.fromHz <= plan.toHz)) return "--from: must not lie above --to";
  if (o.lengthText) {
    const std::optional<int64_t> n = Whole(*o.lengthText);
    // n & (n - 1) clears the lowest set bit, leaving 0 only for a power of two: 4096 & 4095 is 0,
    // 6144 & 6143 is 4096. Zero would pass that test, but the range excludes it.
    if (!n || *n < kMinMultitoneLength || *n > kMaxMultitoneLength || (*n & (*n - 1)) != 0) {
      return "--length: must be a power of two from 4096 to 1048576 frames, not " + *o.lengthText;
    }
    plan.length = *n;
  }
  if (o.levelSetsText) {
    const std::string& v = *o.levelSetsText;
    if (v == "peak") {
      plan.level = MultitoneLevel::kPeak;
    } else if (v == "tone") {
      plan.level = MultitoneLevel::kTone;
    } else if (v == "rms") {
      plan.level = MultitoneLevel::kRms;
    } else {
      return "--level-sets: must be peak, tone or rms, not " + v;
    }
    // --level-is rms scales whatever block plays to its RMS: with a tone or RMS rule of the
    // multitone's own, two rules would set one level.
    if (o.levelRms && plan.level != MultitoneLevel::kPeak) {
      return "--level-sets " + v +
             ": not with --level-is rms (which sets the multitone's RMS "
             "already); give one of them";
    }
  }
  // Here the level is the block's largest sample, so only the tones' placement needs checking. The
  // message further down dereferences levelSetsText, which relies on the plan starting at kPeak so
  // that only a typed value gets past this branch.
  if (plan.level == MultitoneLevel::kPeak) {
    const MultitoneDesign d = PlaceMultitoneBins(plan, o.format.sampleRate);
    if (!d.error.empty()) return "--signal measurement-multitone: " + d.error;
    return {};
  }
  const MultitoneDesign d = DesignMultitone(plan, o.format.sampleRate);
  if (!d.error.empty()) return "--signal measurement-multitone: " + d.error;
  // The sum's peak at the louder channel's level, against full scale.
  const double count = static_cast<double>(d.bins.size());
  // N tones of peak 1 have sqrt(N) times the RMS of one full-scale sine, so the rms rule scales
  // the sum down by that. With 16 tones summing to a peak of 10, tone gives 10 and rms gives 2.5.
  const double unitPeak =
      MultitonePeak(d) / (plan.level == MultitoneLevel::kRms ? std::sqrt(count) : 1.0);
  // A channel that is off counts as gain 0, so its level cannot cause a refusal.
  const long double gain =
      std::max(o.leftOn ? LevelHundredthsToGain(o.leftLevelHundredths) : 0.0L,
               o.rightOn ? LevelHundredthsToGain(o.rightLevelHundredths) : 0.0L);
  // A gain of 0.1 and a unit peak of 16 give 1.6, or +4.08 dB, which is refused; a gain of 0.05
  // gives 0.8, or -1.94 dB, which passes.
  const double peakDb = 20.0 * std::log10(static_cast<double>(gain) * unitPeak);
  // With both channels off the gain is 0 and the logarithm minus infinity, so silence passes. A
  // peak of exactly 0 dB passes too.
  if (gain > 0.0L && peakDb > 0.0) {
    return "--level-sets " + *o.levelSetsText + ": the multitone's peak would be " + Db(peakDb) +
           " of full scale at this level; lower the level by at least " + Db(peakDb).substr(1);
  }
  return {};
}

}  // namespace tessimar::cli
