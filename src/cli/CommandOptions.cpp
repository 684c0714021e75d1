// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandOptions.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "buildinfo/BuildInfo.h"
#include "cli/CloseMatch.h"
#include "cli/HelpFormat.h"
#include "cli/MultitoneOptions.h"
#include "cli/TerminalText.h"
#include "cli/UsageError.h"
#include "command/SelectionFromOptions.h"
#include "synth/Aliasing.h"
#include "synth/Captions.h"
#include "synth/CustomTones.h"
#include "synth/DecimalText.h"
#include "synth/FineValue.h"
#include "synth/FrequencyRange.h"
#include "synth/HarmonicTone.h"
#include "synth/Level.h"
#include "synth/LevelUnits.h"
#include "synth/PeriodicNoise.h"
#include "synth/PulseWave.h"
#include "synth/StartPlan.h"
#include "synth/SweepSignal.h"
#include "synth/ToneBursts.h"

namespace tessimar::cli {
namespace {

// Largest --seconds whose data still fits the 32-bit RIFF sizes (4 GiB less the headers).
constexpr double kMaxSeconds = 24000.0;

// The text without the spaces and tabs around it.
std::string TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  // Empty or all-blank text has to leave here: substr with npos as its start would throw.
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// The message for words no argument or option took, in the order they were given: CLI11's own
// lists them last first ("c b" for `info a b c`). Each word as TerminalText shows it.
std::string NotExpectedText(const std::vector<std::string>& words) {
  std::string text = words.size() == 1 ? "The following argument was not expected:"
                                       : "The following arguments were not expected:";
  for (const std::string& w : words) text += " " + TerminalText(w);
  return text;
}

// The arguments after argv[0], in the reversed order CLI11's parse takes them. "--name=" with
// nothing after the "=" is given as "--name" and an empty word, so that the option gets its
// empty value instead of taking the next word; words after a lone "--" stay as they are.
std::vector<std::string> ArgumentsForParse(int argc, char** argv) {
  std::vector<std::string> args;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i] != nullptr ? argv[i] : "";
    if (arg == "--") optionsEnded = true;
    // The length test asks for at least one character of name: "--a=" is split, "--=" is not. The
    // position test asks that the first "=" is also the last character, so "--f1=a=" keeps its
    // value "a=" and goes on as one word.
    if (!optionsEnded && arg.size() > 3 && arg.rfind("--", 0) == 0 && arg.back() == '=' &&
        arg.find('=') == arg.size() - 1) {
      arg.pop_back();
      args.push_back(arg);
      // The empty word follows its option here and still does so for the parser, which reads the
      // reversed list from its back: "--f1= -q" becomes "--f1", "", "-q" before the reversal.
      args.emplace_back();
      continue;
    }
    args.push_back(arg);
  }
  std::reverse(args.begin(), args.end());
  return args;
}

// Every long option's "--name" and short option's "-n", for the "did you mean" of a mistake.
std::vector<std::string> OptionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* opt : app.get_options()) {
    // CLI11 keeps the names without their dashes. They are put back because the mistyped word is
    // compared with its dashes on, and missing dashes would count as edits.
    for (const std::string& n : opt->get_lnames()) names.push_back("--" + n);
    for (const std::string& n : opt->get_snames()) names.push_back("-" + n);
  }
  return names;
}

// "a, b or c".
std::string WordList(const std::vector<std::string>& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The first word gets no separator and the last one " or ", so two words read "a or b" and a
    // single word stands alone.
    text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
  }
  return text;
}

// The check of an option that takes one word of a list: "must be a, b or c, not \"x\"", with
// the word meant when one is close.
CLI::Validator OneOf(std::vector<std::string> words) {
  // The validator holds its own copy of the list, since CLI11 calls it during the parse, long
  // after this function has returned. By CLI11's convention an empty string means the word is
  // accepted and any other text is the error.
  return CLI::Validator(
      [words](std::string& text) -> std::string {
        if (std::find(words.begin(), words.end(), text) != words.end()) return {};
        return "must be " + WordList(words) + ", not \"" + text + "\"" + DidYouMean(text, words);
      },
      "");
}

// An option that takes one word of a fixed list and stores the word's value.
template <class V>
void AddChoice(CLI::App& app, const std::string& name, V& target,
               std::vector<std::pair<std::string, V>> words, const std::string& help) {
  // The names serve both the check and the type shown in the help, so the two can't differ from
  // the words that are mapped to values.
  std::vector<std::string> names;
  std::string typeName;
  for (const auto& [word, value] : words) {
    names.push_back(word);
    typeName += (typeName.empty() ? "" : "|") + word;
  }
  // target is held by reference and written during the parse, so it must outlive the app's
  // parsing; the word list is copied into the callback. The check has already refused any word
  // outside the list when the callback runs, so the loop finds a match.
  app.add_option_function<std::string>(
         name,
         [&target, words](const std::string& given) {
           for (const auto& [word, value] : words) {
             if (word == given) target = value;
           }
         },
         help)
      ->check(OneOf(names))
      ->type_name(typeName);
}

// Decimal numbers only. CLI11 reads an integer with base 0 ("0x10" is 16, "010" is 8) and a
// real with strtold ("0x1p4" is 16); a command line whose numbers are read as written takes
// none of those forms. Blanks (spaces, tabs) around the number are dropped.

// A whole number: an optional sign and decimal digits, within least..most; nullopt otherwise.
std::optional<long long> DecimalWhole(std::string_view text, long long least, long long most) {
  const std::string t = TrimBlanks(text);
  std::size_t i = 0;
  const bool negative = !t.empty() && t[0] == '-';
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) i = 1;
  // Empty text, blanks alone and a sign alone all end here, because no digit is left to read.
  if (i == t.size()) return std::nullopt;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    const int d = t[i] - '0';
    // Tested before the multiplication, since signed overflow is undefined. v * 10 + d fits
    // exactly when v is at most (max - d) / 10 in whole-number division, so a number with too many
    // digits is refused rather than wrapped.
    if (v > (std::numeric_limits<long long>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  // The digits were gathered as a positive value of at most the largest long long, so this
  // negation can't overflow. The range is compared only after the sign has been applied.
  if (negative) v = -v;
  if (v < least || v > most) return std::nullopt;
  return v;
}

// A real number in decimal notation (synth/DecimalText.h): no hexadecimal, "inf" or "nan".
std::optional<double> DecimalReal(std::string_view text) { return ParseDecimalReal(text); }

// A whole-number option's check: a decimal number within least..most, handed on to CLI11's
// conversion as plain digits (so that "010" is ten, not eight); else "must be <what>, not X".
CLI::Validator WholeNumber(long long least, long long most, const std::string& what) {
  // The text is rewritten in place, which takes effect only when the validator is attached with
  // transform(): check() makes CLI11 run it on a copy, and the conversion would then still see the
  // digits as typed.
  return CLI::Validator(
      [least, most, what](std::string& text) -> std::string {
        const std::optional<long long> v = DecimalWhole(text, least, most);
        if (!v) return "must be " + what + ", not \"" + text + "\"";
        text = std::to_string(*v);
        return {};
      },
      "");
}

CLI::Validator NumberAtLeast(long long least) {
  // The upper bound is the largest int32_t, so a value that passes also fits a 32-bit integer.
  return WholeNumber(least, std::numeric_limits<int32_t>::max(),
                     "a whole number of at least " + std::to_string(least));
}

CLI::Validator SecondsUpTo(double most) {
  return CLI::Validator(
      [most](std::string& text) -> std::string {
        const std::optional<double> v = DecimalReal(text);
        // Both limits are allowed. The text itself is left as it was, so CLI11 converts the same
        // characters that were checked here.
        if (!v || !(*v >= 0.0 && *v <= most)) {
          return "must be 0 to " + std::to_string(static_cast<long long>(most)) +
                 " seconds, not \"" + text + "\"";
        }
        return {};
      },
      "");
}

// --- Test signals: the options and their checks ---

// Comma-separated numbers; false when a piece is empty or not wholly a number.
bool SplitNumbers(const std::string& text, std::vector<double>& out) {
  // Cleared first, so callers can use one vector for several options in turn. After a false result
  // it still holds the numbers ahead of the bad piece; the callers look at it only after true.
  out.clear();
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    // Without a further comma the piece runs to the end of the text. A trailing comma leaves one
    // more, empty piece, so "20,25," is refused like "20,,25".
    const std::string piece =
        text.substr(start, comma == std::string::npos ? comma : comma - start);
    const std::optional<double> v = DecimalReal(piece);
    if (!v) return false;
    out.push_back(*v);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// The callbacks only keep the text. Whether these options apply depends on --signal, which may
// come later on the line, so FinishSweepOptions checks them after the parse.
void AddSweepOptions(CLI::App& app, CommandOptions& o) {
  app.add_option_function<std::string>(
         "--sweep-seconds", [&o](const std::string& v) { o.sweepSecondsText = v; },
         "length of sync-sweep or linear-sweep, 0.1..3600 s (default 10); sync-sweep moves it "
         "to the nearest length at which F1 x L is a whole number, L = length / ln(F2/F1)")
      ->type_name("S");
  app.add_option_function<std::string>(
         "--lead-in", [&o](const std::string& v) { o.leadInText = v; },
         "silence ahead of sync-sweep or linear-sweep in each pass, 0..3600 s (default 0)")
      ->type_name("S");
}

// The sweeps' options; "" when fine.
std::string FinishSweepOptions(CommandOptions& o) {
  // Reads the mode after --signal has replaced the one from --speed; FinishTestSignalOptions calls
  // this as its last step for that reason.
  const bool sweep = o.speedMode == kSyncSweep || o.speedMode == kLinearSweep;
  // Each tuple holds pointers into o, so the copies made by the loop still read and write the real
  // fields. An option that was not given is skipped and its field keeps its default.
  for (auto [name, text, target, least] :
       {std::tuple{"--sweep-seconds", &o.sweepSecondsText, &o.sweepSeconds, kMinSweepSeconds},
        std::tuple{"--lead-in", &o.leadInText, &o.leadIn, 0.0}}) {
    if (!*text) continue;
    // Tested ahead of the value: an option that doesn't belong to the signal is reported as such,
    // even when its number is wrong too.
    if (!sweep) return std::string(name) + ": applies to --signal sync-sweep or linear-sweep only";
    const std::optional<double> v = DecimalReal(**text);
    // The address of the target tells the two rows apart, as the upper limit comes from a
    // different constant for each.
    const double most = target == &o.leadIn ? kMaxLeadInSeconds : kMaxSweepSeconds;
    if (!v || !(*v >= least && *v <= most)) {
      return std::string(name) + ": must be " + (least > 0.0 ? "0.1" : "0") +
             " to 3600 seconds, not " + **text;
    }
    *target = *v;
  }
  // The inverse filter exists for the two sweeps only, so it shares the test of the mode made
  // above.
  if (o.inverseFile && !sweep) {
    return "--inverse: applies to --signal sync-sweep or linear-sweep only";
  }
  return {};
}

void AddTestSignalOptions(CLI::App& app, CommandOptions& o) {
  std::vector<std::string> names;
  std::string typeName;
  // The words come from the rows of kSpeedModes marked as test signals; the other rows make up the
  // words of --speed. A row added to the table therefore shows up in exactly one of the two
  // options.
  for (const SpeedTraits& speed : kSpeedModes) {
    if (!speed.testSignal) continue;
    names.emplace_back(speed.shortForm);
    typeName += (typeName.empty() ? "" : "|") + std::string(speed.shortForm);
  }
  // Only the word is stored. It overrides --speed later, in FinishTestSignalOptions, whichever of
  // the two came first on the line.
  app.add_option_function<std::string>(
         "--signal", [&o](const std::string& v) { o.signal = v; },
         "test signal instead of a sweep speed: smpte 60 Hz + 7 kHz 4:1, din 250 Hz + 8 kHz "
         "4:1, ccif 19 + 20 kHz, multitone 31 tones at 1/3-octave centres, bursts of 6.5 "
         "cycles at 20..63 Hz each followed by 1 s of silence, measurement-multitone 31 "
         "tones free of 2nd and 3rd-order products on the bins of 2^n frames (its options: "
         "--spacing, --count, --from, --to, --length, --level-sets), periodic-white and "
         "periodic-pink noise of 2^n frames (--length, --seed), band-pink pink noise in --band "
         "with its crest factor at most 12 dB; for these three noises the level sets the RMS, a "
         "full-scale sine being 0 dB, and a level whose peak would pass full scale is refused; "
         "sync-sweep a synchronized exponential sweep and linear-sweep a linear one from --f1 "
         "to --f2 (level: the sweep's peak); "
         "harmonics: a sine at F1 with "
         "added harmonics (--harmonics), the level its summed peak; pulse: a band-limited "
         "square at F1 with a duty cycle (--duty), the level its peak; jitter: a tone at a "
         "quarter of the rate (peak set by the level) plus a 1 LSB square at a 192nd of the "
         "rate, written exactly (never dithered); dim: a band-limited 3.15 kHz square and a "
         "15 kHz sine, 4:1, the level the sum's peak; tones: two or three tones (--tones, "
         "--ratio; default 1000, 1500 and 2000 Hz, equal), the level their summed peak")
      ->check(OneOf(names))
      ->type_name(typeName);
  app.add_option_function<std::string>(
         "--tones", [&o](const std::string& v) { o.tonesText = v; },
         "the two tones of smpte, din or ccif in whole Hz, 1..22049, low first (e.g. 60,7000); "
         "the two or three tones of --signal tones, increasing, below half the rate (default "
         "1000,1500,2000)")
      ->type_name("F1,F2");
  app.add_option_function<std::string>(
         "--ratio", [&o](const std::string& v) { o.ratioText = v; },
         "amplitude ratio of the low tone to the high one for smpte, din or ccif, 0.001..1000 "
         "(smpte, din 4; ccif 1); for --signal tones one relative amplitude per tone, "
         "comma-separated, 0.001..1000 each (default equal), or one ratio for two tones")
      ->type_name("R");
  app.add_option_function<std::string>(
         "--bursts", [&o](const std::string& v) { o.burstsText = v; },
         "burst frequencies in Hz, 20..20000, 1 to 8 of them, in playing order (default "
         "20,25,31.5,40,50,63)")
      ->type_name("LIST");
  AddSweepOptions(app, o);
}

// --tones and --ratio of --signal tones: two or three whole frequencies, increasing, below half
// the rate; one relative amplitude per tone (or, for two tones, one ratio of the low to the
// high as for the pairs), each 0.001..1000; "" when fine.
std::string FinishCustomTones(CommandOptions& o) {
  std::vector<double> v;
  const int64_t rate = o.format.sampleRate;
  if (o.tonesText) {
    // The count is settled before the loop, and the loop stops at the first tone that fails.
    bool ok = SplitNumbers(*o.tonesText, v) && v.size() >= 2 &&
              v.size() <= static_cast<std::size_t>(kMaxCustomTones);
    for (std::size_t i = 0; ok && i < v.size(); ++i) {
      // The comparison with the rate is strict: at 44100 Hz a tone of 22049 passes (44098 < 44100)
      // and 22050 does not. Requiring each tone to be above the one before it also refuses
      // duplicates.
      ok = v[i] == std::floor(v[i]) && v[i] >= 1 && 2 * v[i] < static_cast<double>(rate) &&
           (i == 0 || v[i - 1] < v[i]);
    }
    if (!ok) {
      return "--tones: must be two or three whole frequencies in Hz, increasing, from 1 to "
             "below half the sample rate (" +
             FrequencyCaption(rate / 2.0L) + "), e.g. 1000,1500,2000, not " + *o.tonesText;
    }
    o.toneList.assign(v.begin(), v.end());
  }
  if (o.ratioText) {
    // An empty toneList means that --tones was not given, so the number of amplitudes has to match
    // the default three tones. This is why --tones is handled first: "--tones 100,200 --ratio 4"
    // is measured against two tones and becomes the amplitudes 4 and 1.
    const std::size_t count = o.toneList.empty() ? kTripleTone.size() : o.toneList.size();
    const bool ok =
        SplitNumbers(*o.ratioText, v) && (v.size() == count || (count == 2 && v.size() == 1)) &&
        std::all_of(v.begin(), v.end(), [](double a) { return a >= 0.001 && a <= 1000.0; });
    if (!ok) {
      return "--ratio: must be " + std::to_string(count) +
             " relative amplitudes, one per tone, each 0.001 to 1000" +
             (count == 2 ? " (or one ratio of the low tone to the high)" : "") + ", not " +
             *o.ratioText;
    }
    // One ratio R of two tones is the pair's R : 1.
    o.toneAmplitudes = v.size() == 1 ? std::vector<double>{v.front(), 1.0} : v;
  }
  return {};
}

// The test-signal options' values and where they apply; "" when fine.
std::string FinishTestSignalOptions(CommandOptions& o) {
  // --signal wins over the mode taken from --speed. The checks below, and those of the noise and
  // tone options, read speedMode, so this assignment has to come before them.
  if (o.signal) {
    if (const std::optional<SpeedMode> code = SpeedModeFromName(*o.signal)) o.speedMode = *code;
  }
  const bool pair = o.speedMode == kSmpte || o.speedMode == kDin || o.speedMode == kCcif;
  std::vector<double> v;
  const bool custom = o.speedMode == kCustomTones;
  if (custom) {
    // --signal tones has its own rules for --tones and --ratio. Both are dealt with completely in
    // this call, which is why the branches below leave the custom tones out.
    if (std::string problem = FinishCustomTones(o); !problem.empty()) return problem;
  }
  if (o.tonesText && !custom) {
    if (!pair) return "--tones: applies to --signal smpte, din, ccif or tones only";
    // The upper limit is 22049 Hz whatever the rate, unlike the custom tones, whose limit moves
    // with the rate. Equal tones are refused because F1 must be below F2.
    if (!SplitNumbers(*o.tonesText, v) || v.size() != 2 || v[0] != std::floor(v[0]) ||
        v[1] != std::floor(v[1]) || v[0] < 1 || v[1] > 22049 || !(v[0] < v[1])) {
      return "--tones: must be two whole frequencies F1,F2 in Hz, 1 <= F1 < F2 <= 22049, not " +
             *o.tonesText;
    }
    // Nothing is lost in these casts: both values were just shown to be whole and within 1 to
    // 22049.
    o.tones = {static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1])};
  }
  if (o.ratioText && !custom) {
    if (!pair) return "--ratio: applies to --signal smpte, din, ccif or tones only";
    // A pair takes exactly one number. A list such as "4,1" is accepted for the custom tones only.
    if (!SplitNumbers(*o.ratioText, v) || v.size() != 1 || !(v[0] >= 0.001 && v[0] <= 1000.0)) {
      return "--ratio: must be a number from 0.001 to 1000, not " + *o.ratioText;
    }
    o.ratio = static_cast<long double>(v[0]);
  }
  if (o.burstsText) {
    if (o.speedMode != kToneBursts) return "--bursts: applies to --signal bursts only";
    // Only the count and the range of each frequency are tested. The order typed is kept, and the
    // same frequency may appear more than once.
    if (!SplitNumbers(*o.burstsText, v) || v.empty() ||
        v.size() > static_cast<std::size_t>(kMaxBursts) ||
        !std::all_of(v.begin(), v.end(),
                     [](double hz) { return hz >= kMinBurstHz && hz <= kMaxBurstHz; })) {
      return "--bursts: must be 1 to 8 frequencies in Hz, 20 to 20000, separated by commas, "
             "not " +
             *o.burstsText;
    }
    o.bursts = v;
  }
  // Called for every signal, not just the sweeps, since it also refuses the sweep options where
  // they don't apply.
  return FinishSweepOptions(o);
}

// --- Periodic noise: the options and their checks ---

void AddNoiseOptions(CLI::App& app, CommandOptions& o) {
  app.add_option_function<std::string>(
         "--length", [&o](const std::string& v) { o.lengthText = v; },
         "frames of the looped block of periodic-white, periodic-pink and band-pink (a power "
         "of two, 1024..1048576) and of measurement-multitone (4096..1048576); by default "
         "65536 at 44.1 and 48 kHz, 131072 at 88.2 and 96 kHz, 262144 at 192 kHz")
      ->type_name("FRAMES");
  app.add_option_function<std::string>(
         "--band", [&o](const std::string& v) { o.bandText = v; },
         "band of band-pink in Hz, LO-HI (e.g. 500-2000), or full 20-20000 (default), speaker "
         "500-2000, subwoofer 20-80")
      ->type_name("LO-HI|NAME");
}

// The noise options' values and where they apply; "" when fine.
std::string FinishNoiseOptions(CommandOptions& o) {
  const int32_t rate = o.format.sampleRate;
  // The measurement multitone takes --length too, and checks it itself (MultitoneOptions.cpp).
  if (o.lengthText && o.speedMode != kMeasurementMultitone) {
    if (!IsPeriodicNoise(o.speedMode)) {
      return "--length: applies to --signal measurement-multitone, periodic-white, "
             "periodic-pink or band-pink only";
    }
    const std::optional<long long> v =
        DecimalWhole(*o.lengthText, kMinNoiseFrames, kMaxNoiseFrames);
    // A power of two has a single bit set, so clearing its lowest bit leaves zero: 65536 & 65535
    // is 0, while 3000 & 2999 is 2992. Zero would pass this test too, but the range check above
    // has already refused it.
    if (!v || (*v & (*v - 1)) != 0) {
      return "--length: must be a power of two from 1024 to 1048576 frames, not " + *o.lengthText;
    }
    o.noiseFrames = *v;
  }
  if (o.bandText) {
    if (o.speedMode != kBandPink) return "--band: applies to --signal band-pink only";
    const std::string text = TrimBlanks(*o.bandText);
    std::optional<std::array<double, 2>> band;
    // A preset name must match exactly, capitals included. When one matches, the LO-HI reading
    // below is skipped.
    for (const NoiseBand& b : kNoiseBands) {
      if (text == b.name) band = std::array<double, 2>{b.lowHz, b.highHz};
    }
    // LO-HI: the first '-' after the first character parts them (neither may be negative).
    const std::size_t dash = text.find('-', 1);
    if (!band && dash != std::string::npos) {
      // Starting the search at index 1 keeps a leading sign with the first number: "-20-80" is
      // parted into -20 and 80 and then refused because LO must be above 0. In "20--80" the second
      // number is -80, which fails LO < HI.
      const std::optional<double> low = DecimalReal(text.substr(0, dash));
      const std::optional<double> high = DecimalReal(text.substr(dash + 1));
      if (low && high) band = std::array<double, 2>{*low, *high};
    }
    // Covers both failures at once: text that gave no band, and a band whose limits are out of
    // order or above half the rate. HI may lie exactly at half the rate.
    if (!band || !((*band)[0] > 0.0 && (*band)[0] < (*band)[1] && (*band)[1] <= rate / 2.0)) {
      return "--band: must be LO-HI in Hz with 0 < LO < HI <= " + std::to_string(rate / 2) +
             " (half the rate), or full, speaker or subwoofer; not " + *o.bandText;
    }
    o.noiseBand = *band;
  }
  // Runs even when neither --band nor --length was given, because the pair that will be played has
  // to work together, defaults included.
  if (o.speedMode == kBandPink) {
    // Zero frames mean that --length was not given, and the block then depends on the rate. In the
    // same way an upper limit of 0 below stands for a band that was not given.
    const int64_t frames = o.noiseFrames != 0 ? o.noiseFrames : DefaultNoiseFrames(rate);
    const std::array<double, 2> band =
        o.noiseBand[1] != 0.0 ? o.noiseBand
                              : std::array<double, 2>{kNoiseBands[0].lowHz, kNoiseBands[0].highHz};
    // The bins lie rate / frames apart. At 44100 Hz a block of 1024 frames has them every 43.0664
    // Hz, so a band of 50-80 falls between the bins at about 43 and 86 Hz and would hold no noise
    // at all.
    if (BinsInBand(rate, frames, band[0], band[1]) == 0) {
      char spacing[32];
      std::snprintf(spacing, sizeof spacing, "%g", static_cast<double>(rate) / frames);
      return "--band: no bin of a " + std::to_string(frames) + "-frame block lies in the band " +
             "(bins are " + spacing + " Hz apart); give a wider band or a longer --length";
    }
  }
  return {};
}

// --- Tones: the options of harmonics and pulse, and their checks ---

void AddToneOptions(CLI::App& app, CommandOptions& o) {
  // As with the other signal options, these callbacks store text only. FinishToneOptions parses it
  // once the signal is known, so the order of options on the line doesn't matter.
  app.add_option_function<std::string>(
         "--harmonics", [&o](const std::string& v) { o.harmonicsText = v; },
         "the harmonics added to --signal harmonics: N:DBC or N:DBC@DEG, comma-separated, N "
         "2..10 (each once), DBC its level relative to the fundamental, -200..0 dBc, DEG its "
         "phase in degrees, -360..360 (default 0: sine phase with the fundamental at the "
         "block's start); none: no harmonics. Default 2:-60,3:-70")
      ->type_name("LIST");
  app.add_option_function<std::string>(
         "--duty", [&o](const std::string& v) { o.dutyText = v; },
         "duty cycle of --signal pulse in percent, 1..99 (default 50): the share of each "
         "period from its rising edge to its falling one")
      ->type_name("PERCENT");
  app.add_option_function<std::string>(
         "--cycles", [&o](const std::string& v) { o.cyclesText = v; },
         "cycles of each burst of --signal bursts, 0.5..100 in half cycles (default 6.5)")
      ->type_name("N");
  app.add_option_function<std::string>(
         "--gap", [&o](const std::string& v) { o.gapText = v; },
         "seconds of silence after each burst of --signal bursts, 0..5 (default 1)")
      ->type_name("S");
  app.add_option_function<std::string>(
         "--window", [&o](const std::string& v) { o.windowText = v; },
         "window of the bursts of --signal bursts: hann (default) or rect")
      ->type_name("hann|rect");
}

// The tones' options, the bursts' beyond the preset, and F1 as harmonics and pulse play it;
// "" when fine.
std::string FinishToneOptions(CommandOptions& o) {
  // Taken once, after --signal has been applied; every option below is refused unless its own flag
  // is set.
  const bool harmonics = o.speedMode == kHarmonics;
  const bool pulse = o.speedMode == kPulse;
  const bool bursts = o.speedMode == kToneBursts;
  std::vector<double> v;
  if (o.harmonicsText) {
    if (!harmonics) return "--harmonics: applies to --signal harmonics only";
    ParsedHarmonics parsed = ParseHarmonics(*o.harmonicsText);
    // The parser reports a mistake as text in problem. The list is moved into o only when that
    // text is empty, so o never holds the harmonics of a refused line.
    if (!parsed.problem.empty()) return "--harmonics: " + parsed.problem;
    o.harmonics = std::move(parsed.harmonics);
  }
  if (o.dutyText) {
    if (!pulse) return "--duty: applies to --signal pulse only";
    if (!SplitNumbers(*o.dutyText, v) || v.size() != 1 ||
        !(v[0] >= kMinDutyPercent && v[0] <= kMaxDutyPercent)) {
      return "--duty: must be a number of percent from 1 to 99, not " + *o.dutyText;
    }
    o.duty = v[0];
  }
  if (o.cyclesText) {
    if (!bursts) return "--cycles: applies to --signal bursts only";
    // Doubling the number turns half cycles into whole ones: 6.5 gives 13 and passes, 6.25 gives
    // 12.5 and is refused.
    if (!SplitNumbers(*o.cyclesText, v) || v.size() != 1 || !(v[0] >= kMinBurstCycles) ||
        !(v[0] <= kMaxBurstCycles) || 2.0 * v[0] != std::floor(2.0 * v[0])) {
      return "--cycles: must be 0.5 to 100 cycles in half cycles (6.5, 10, 0.5), not " +
             *o.cyclesText;
    }
    o.burstCycles = v[0];
  }
  if (o.gapText) {
    if (!bursts) return "--gap: applies to --signal bursts only";
    if (!SplitNumbers(*o.gapText, v) || v.size() != 1 || !(v[0] >= 0.0) ||
        !(v[0] <= kMaxBurstGapSeconds)) {
      return "--gap: must be 0 to 5 seconds, not " + *o.gapText;
    }
    o.burstGapSeconds = v[0];
  }
  if (o.windowText) {
    if (!bursts) return "--window: applies to --signal bursts only";
    // Blanks around the word are dropped for the comparison, while the message shows the text as
    // it was typed.
    const std::string w = TrimBlanks(*o.windowText);
    if (w != "hann" && w != "rect") {
      return "--window: must be hann or rect, not " + *o.windowText +
             DidYouMean(w, std::vector<std::string>{"hann", "rect"});
    }
    o.burstRectangular = w == "rect";
  }
  // The rest concerns F1 and applies to these two signals alone; the others have been checked
  // completely by now.
  if (!harmonics && !pulse) return {};
  const std::string name = harmonics ? "harmonics" : "pulse";
  // The one-second block holds whole cycles of whole hertz only.
  if (o.f1Millis != 0) {
    return "--f1: --signal " + name +
           " plays whole hertz (its one-second block holds whole cycles); give F1 without a "
           "fraction";
  }
  // This is F1 as the start itself works it out, so the limits below also hold for a line that
  // gives no --f1 and plays the range's frequency.
  const int64_t f1 = command::StartInputsFor(o).f1.hz;
  const int64_t rate = o.format.sampleRate;
  if (pulse && f1 < kMinPulseHz) {
    return "--f1: --signal pulse plays 20 Hz and above, not " + std::to_string(f1) + " Hz";
  }
  // Doubling F1 in 64 bits compares it with half the rate without rounding, and without overflow
  // for the largest F1 that --f1 takes.
  if (2 * f1 >= rate) {
    return "--f1: --signal " + name + " needs F1 below half the sample rate (" +
           FrequencyCaption(rate / 2.0L) + "), not " + std::to_string(f1) + " Hz";
  }
  if (harmonics) {
    // Without --harmonics the default list is checked, since it is what will be played. A list
    // that was given replaces the default completely, even when it is empty.
    for (const AddedHarmonic& h : o.harmonics ? *o.harmonics : kDefaultHarmonics) {
      // With F1 at 8000 Hz and a rate of 44100 the 2nd harmonic passes (32000 < 44100), and the
      // 3rd is refused (48000) with its place at 24000 Hz in the message. The first harmonic that
      // lies too high ends the check.
      if (2 * h.order * f1 < rate) continue;
      return "--harmonics: harmonic " + std::to_string(h.order) + " of " + std::to_string(f1) +
             " Hz lies at " + std::to_string(h.order * f1) +
             " Hz, not below half the sample "
             "rate (" +
             FrequencyCaption(rate / 2.0L) + "); lower --f1 or leave it out";
    }
  }
  return {};
}

void AddFormatOptions(CLI::App& app, CommandOptions& o) {
  std::vector<std::string> rates;
  for (const int32_t rate : kSampleRates) rates.push_back(std::to_string(rate));
  // The check compares the text as typed with the list, before CLI11 turns it into a number. Other
  // spellings of a listed rate, such as a hexadecimal one, are therefore refused.
  app.add_option_function<int32_t>(
         "--rate", [&o](const int32_t& v) { o.format.sampleRate = v; },
         "sample rate in Hz: 44100 (default), 48000, 88200, 96000 or 192000")
      ->check(OneOf(rates))
      ->type_name("44100|48000|88200|96000|192000");
  // The result of EncodingFromName is used without a test, which relies on the check below letting
  // through only names it knows. A word added to that list must be known to the function too; the
  // same holds for --oscillator and --dither.
  app.add_option_function<std::string>(
         "--format", [&o](const std::string& v) { o.format.encoding = *EncodingFromName(v); },
         "sample format: s16 16-bit (default), s24 24-bit, f32 32-bit float")
      ->check(OneOf({"s16", "s24", "f32"}))
      ->type_name("s16|s24|f32");
  app.add_option_function<std::string>(
         "--oscillator",
         [&o](const std::string& v) { o.format.oscillator = *OscillatorFromName(v); },
         "table: the 32768-entry tone table (default); precise: sine computed from a 64-bit "
         "phase, band-limited square")
      ->check(OneOf({"table", "precise"}))
      ->type_name("table|precise");
  app.add_option_function<std::string>(
         "--dither", [&o](const std::string& v) { o.format.dither = *DitherFromName(v); },
         "none (default) or tpdf: triangular dither of 1 LSB, for 16-bit output of the precise "
         "oscillator; the signal is scaled by 32766/32767 (-0.0003 dB) so that a 0 dB peak and "
         "its dither stay inside full scale")
      ->check(OneOf({"none", "tpdf"}))
      ->type_name("none|tpdf");
}

// The options that chose the format, for a message about it: "--rate 96000 --format s24".
std::string FormatOptionsText(const SignalFormat& f) {
  std::string text;
  // A default format to compare with: only the parts that differ from it are named, so the text is
  // empty for the default format.
  const SignalFormat plain;
  if (f.sampleRate != plain.sampleRate) text += " --rate " + std::to_string(f.sampleRate);
  if (f.encoding != plain.encoding) text += " --format " + std::string(EncodingName(f.encoding));
  if (f.oscillator != plain.oscillator) {
    text += " --oscillator " + std::string(OscillatorName(f.oscillator));
  }
  if (f.dither != plain.dither) text += " --dither " + std::string(DitherName(f.dither));
  // Each part was added with a space in front, so the first character is dropped. The empty text
  // needs its own case because substr(1) on it would throw.
  return text.empty() ? text : text.substr(1);
}

// --f1/--f2 and the levels checked against the format; "" when fine.
std::string FinishFineValues(CommandOptions& o) {
  // The format comes first, since the limits of the frequencies and levels below depend on it. The
  // message points to --dither whenever dither is switched on, else to --rate.
  if (std::string problem = FormatProblem(o.format); !problem.empty()) {
    const bool dither = o.format.dither != DitherKind::kNone;
    return std::string(dither ? "--dither: " : "--rate: ") + problem;
  }
  // Tells whether the format takes fractions of a hertz and of a decibel.
  const bool fine = AllowsFineValues(o.format);
  for (auto [name, text, millis] :
       {std::tuple{"--f1", &o.f1Text, &o.f1Millis}, std::tuple{"--f2", &o.f2Text, &o.f2Millis}}) {
    if (!*text) continue;
    // Trimmed for the parsing only; the messages quote the text with the blanks it was given with.
    const std::string trimmed = TrimBlanks(**text);
    // Whole hertz, and anything in the default format, are checked below as whole numbers.
    if (!fine || trimmed.find('.') == std::string::npos) continue;
    // The number comes back in thousandths: "440.25" is 440250, which is split below into the
    // whole hertz 440 and the remaining 250. A fourth decimal doesn't fit that scale.
    const std::optional<int64_t> scaled = ParseScaledDecimal(trimmed, 3);
    if (!scaled) {
      return std::string(name) + ": \"" + **text + "\" is not a frequency in Hz" +
             (fine ? " with at most three decimals" : " (whole hertz in the default format)");
    }
    const auto part = static_cast<int32_t>(*scaled % kFrequencyMillisPerHz);
    // The format has its own say on the fraction, and its reason is appended to the text typed.
    if (std::string problem = FrequencyFractionProblem(o.format, part); !problem.empty()) {
      return std::string(name) + ": \"" + **text + "\": " + problem;
    }
    // The whole part goes back into the text field and is later read as a 32-bit number, so it
    // must fit one. With that, "440.25" leaves "440" in the text and 250 in the millis field.
    if (*scaled / kFrequencyMillisPerHz > std::numeric_limits<int32_t>::max()) {
      return std::string(name) + ": \"" + **text + "\" is too high";
    }
    *millis = part;
    **text = std::to_string(*scaled / kFrequencyMillisPerHz);
  }
  // Has to be settled before the levels, because ParseLevelEntry needs the voltage to turn dBu,
  // dBV or volts into dB below full scale.
  if (o.calibrationText) {
    o.calibration = ParseCalibration(*o.calibrationText);
    if (!o.calibration) {
      return "--calibration: \"" + *o.calibrationText +
             "\" is not a voltage: give the RMS voltage the output measures for a full-scale "
             "sine, e.g. 1.228V, 775mV or +4dBu";
    }
  }
  // Far below any level a format has (12000 dB): LevelHundredthsProblem words what lies between;
  // this bound only keeps the value in 32 bits.
  constexpr int64_t kLevelParseLimit = int64_t{100} * kMaxFineLevelTenths * 10;
  // The results go into the two option fields, not into the levels that are played: which channel
  // gets which level depends on --channels, and FinishCommandOptions decides that near its end.
  for (auto [name, text, level] :
       {std::tuple{"--left-level", &o.leftLevelText, &o.leftLevelOption},
        std::tuple{"--right-level", &o.rightLevelText, &o.rightLevelOption}}) {
    if (!*text) continue;
    // The level is read in hundredths of a dB below full scale, so 12.5 is held as 1250.
    const LevelEntry entry = ParseLevelEntry(**text, o.calibration, 2);
    // A number without a unit gets one message for all its mistakes, naming the scale the format
    // accepts. A level with a unit goes on to the two tests below, whose messages say what its
    // unit or its size gets wrong.
    if (entry.bare && (!entry.problem.empty() || entry.hundredths > kLevelParseLimit)) {
      return std::string(name) + ": \"" + **text + "\" is not a level of 0 to " +
             (fine ? "120 dB below full scale (in 0.01 dB steps)"
                   : "41 dB below full scale (whole dB)");
    }
    if (!entry.problem.empty()) return std::string(name) + ": \"" + **text + "\" " + entry.problem;
    // Must stay ahead of the format's own check, which is given the value cast to 32 bits.
    if (entry.hundredths > kLevelParseLimit) {
      return std::string(name) + ": \"" + **text + "\" is " +
             ScaledDecimalText(entry.hundredths, 2) + " dB below full scale, far below 120 dB";
    }
    if (std::string problem =
            LevelHundredthsProblem(o.format, static_cast<int32_t>(entry.hundredths));
        !problem.empty()) {
      // A level with a unit is quoted ahead of the problem, because the problem speaks of dB below
      // full scale and the user typed something else.
      return std::string(name) + ": " + (entry.bare ? "" : "\"" + **text + "\": ") + problem;
    }
    *level = static_cast<int32_t>(entry.hundredths);
  }
  return {};
}

// --level-is and --calibration (synth/RmsLevel.h, synth/LevelUnits.h).
void AddLevelOptions(CLI::App& app, CommandOptions& o) {
  // Stored as a flag: false for peak, true for RMS.
  AddChoice<bool>(
      app, "--level-is", o.levelRms, {{"peak", false}, {"rms", true}},
      "what the levels set (default peak). peak: a sine's, square's, triangle's or sawtooth's "
      "peak; the two-tone pairs' summed peak; the multitone's sample peak; the bursts' peak "
      "(at the Hann window's top); white noise's peak (its RMS is 4.77 dB lower); pink noise a "
      "fixed gain (RMS -12.97 dBFS at 0 dB in the default format); the impulses' height. rms: "
      "the RMS, a full-scale sine being 0 dBFS RMS: measured over the looped block of every "
      "test signal, noise and the impulses; a sine sweep or tone is its peak level; square, "
      "triangle and sawtooth take it on no-sweep only");
  app.add_option_function<std::string>(
         "--calibration", [&o](const std::string& v) { o.calibrationText = v; },
         "the RMS voltage the output measures for a full-scale (0 dBFS) sine, e.g. 1.228V, "
         "775mV or +4dBu: levels may then be given in dBu (0.775 V), dBV (1 V) or volts")
      ->type_name("VOLTS");
}

}  // namespace

void AddCommandOptions(CLI::App& app, CommandOptions& o) {
  // An option given twice takes its last value ("--speed pink --speed white" plays white), as
  // most command lines do; each value given is still checked.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // Two lists are built from the same rows: the quoted item texts for the help, and the short
  // forms joined by "|" as the option's type.
  std::string items;
  std::string shortForms;
  for (const SpeedTraits& speed : kSpeedModes) {
    if (speed.testSignal) continue;  // --signal
    items += (items.empty() ? "\"" : ", \"") + std::string(speed.item) + "\"";
    shortForms += (shortForms.empty() ? "" : "|") + std::string(speed.shortForm);
  }
  const std::string speedHelp =
      "sweep speed (default fast-smooth): one of the words, or the window's item text (" + items +
      ")";
  // There is no check on this option here. FinishCommandOptions looks the word up and refuses an
  // unknown one with a suggestion.
  app.add_option("--speed", o.speedText, speedHelp)->type_name(shortForms);

  AddChoice<FrequencyRange>(
      app, "--range", o.rangeIndex,
      {{"wide", FrequencyRange::kWide},
       {"hf", FrequencyRange::kHf},
       {"speech", FrequencyRange::kSpeech},
       {"lf", FrequencyRange::kLf},
       {"custom", FrequencyRange::kCustom}},
      "frequency range: wide 20..20000 Hz, hf 1000..15000, speech 300..3000 (default), "
      "lf 50..1000, custom 200..4000");
  // Kept as text rather than a number, so that an option left out can be told from one that was
  // given, and so that messages can quote what was typed.
  app.add_option_function<std::string>(
         "--f1", [&o](const std::string& v) { o.f1Text = v; },
         "start frequency in Hz, a whole number 1..2147483647 (default: the range's); up to "
         "three decimals in other formats than the default one")
      ->type_name("HZ");
  app.add_option_function<std::string>(
         "--f2", [&o](const std::string& v) { o.f2Text = v; },
         "end frequency in Hz, a whole number 1..2147483647 (default: the range's); up to "
         "three decimals in other formats than the default one")
      ->type_name("HZ");
  AddChoice<bool>(app, "--sweep", o.sweepLinear, {{"linear", true}, {"log", false}},
                  "sweep mode (default log)");
  AddChoice<Waveform>(
      app, "--waveform", o.waveform,
      {{"sine", Waveform::kSine},
       {"square", Waveform::kSquare},
       {"triangle", Waveform::kTriangle},
       {"sawtooth", Waveform::kSawtooth}},
      "waveform (default sine); triangle and sawtooth are band-limited: no partial at or "
      "above 22050 Hz");
  AddChoice<ChannelMode>(
      app, "--channels", o.channels,
      {{"in-phase", ChannelMode::kInPhase},
       {"180", ChannelMode::k180},
       {"independent", ChannelMode::kIndependent},
       {"90", ChannelMode::k90}},
      "how the channels relate (default in-phase); 90: right a quarter cycle ahead in the "
      "slow, manual and no-sweep speeds and the test signals (the fast sweeps, noise and "
      "impulses play the same signal on both channels)");
  // The level stays text until the format and --calibration are known, because both decide how it
  // is read. Either may come later on the line.
  app.add_option_function<std::string>(
         "--left-level", [&o](const std::string& v) { o.leftLevelText = v; },
         "left level in dB below full scale, 0..41 (default 20); in other formats than the "
         "default one in 0.01 dB steps to 120; or signed with a unit: -20dBFS, and with "
         "--calibration -10dBu, -6dBV, 0.5V, 250mV; outside independent it sets both channels")
      ->type_name("LEVEL");
  app.add_option_function<std::string>(
         "--right-level", [&o](const std::string& v) { o.rightLevelText = v; },
         "right level in dB below full scale, 0..41 (default 20); in other formats than the "
         "default one in 0.01 dB steps to 120; or signed with a unit as --left-level; outside "
         "independent it sets both channels")
      ->type_name("LEVEL");
  AddLevelOptions(app, o);
  app.add_flag_function(
      "--left-off", [&o](std::int64_t) { o.leftOn = false; },
      "switch the left channel off (silent)");
  app.add_flag_function(
      "--right-off", [&o](std::int64_t) { o.rightOn = false; },
      "switch the right channel off (silent)");
  // Any 32-bit whole number is taken here, even one outside the sweep's limits.
  // FinishCommandOptions clamps it and keeps the number given, so that DurationNote can report the
  // change: 7200 is played as 3600.
  app.add_option("--duration", o.durationSeconds,
                 "slow sweep duration in seconds, clamped to 5..3600 (default 45)")
      ->transform(WholeNumber(std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max(), "a whole number of seconds"))
      ->type_name("S");
  // Only the lower limit can be tested at this point. The upper one depends on the duration, which
  // may follow on the line, and is checked in FinishCommandOptions.
  app.add_option("--steps", o.steps,
                 "steps of a slow sweep before the plan check (default 180; at least 2, at most "
                 "the duration in ms); also the manual bars' range")
      ->transform(NumberAtLeast(2))
      ->type_name("N");
  app.add_flag_callback(
      "--declick", [&o] { o.declick = true; }, "fade fast sweeps in and out (the default)");
  // CLI11 runs the callbacks in the order the options were added, not in the order they were
  // typed. Adding this one after --declick is what makes it win; swapping the two calls would
  // change the result of a line that has both.
  app.add_flag_callback(
      "--no-declick", [&o] { o.declick = false; }, "no fades (wins over --declick)");
  app.add_flag_callback(
      "--trigger", [&o] { o.trigger = true; },
      "loud 2 kHz burst on the right channel ahead of each fast sweep, for an "
      "oscilloscope's trigger");
  // Wins by its place after --trigger, for the same reason as --no-declick above.
  app.add_flag_callback(
      "--no-trigger", [&o] { o.trigger = false; }, "no burst (the default; wins over --trigger)");
  app.add_option_function<uint64_t>(
         "--seed", [&o](const uint64_t& v) { o.seed = v; },
         "seed of every noise: white's draws, the phases of pink, periodic-white, "
         "periodic-pink and band-pink (default: white from the clock, the others a fixed "
         "seed of their own, the same every run)")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // Decimal digits only, within 64 bits: a sign or a wider number is refused, not
            // wrapped or clamped.
            uint64_t v = 0;
            // An empty value would otherwise run through the loop without a mistake and count as
            // 0.
            bool ok = !text.empty();
            for (const char c : text) {
              // For a character below '0' this wraps to a huge value, which does no harm: the
              // digit test on the next line fails, and v is no longer changed after that.
              const auto d = static_cast<uint64_t>(c - '0');
              // The last test keeps v * 10 + d within 64 bits. With v at 1844674407370955161 a
              // final 5 is accepted, giving the largest value, and a final 6 is refused. Once ok
              // is false it stays false.
              ok = ok && c >= '0' && c <= '9' && v <= (UINT64_MAX - d) / 10;
              if (ok) v = v * 10 + d;
            }
            if (!ok) return "must be a whole number of 0 to 18446744073709551615, not " + text;
            return {};
          },
          ""))
      ->type_name("N");
  app.add_option_function<double>(
         "--seconds", [&o](const double& v) { o.seconds = v; },
         "S seconds from the start, the pauses of slow-loop included: play stops after them; "
         "export writes what playing puts out in them (looped block repeated, steps streamed, "
         "markers and phase steps included) instead of one pass")
      ->transform(SecondsUpTo(kMaxSeconds))
      ->type_name("S");
  app.add_flag("-q,--quiet", o.quiet,
               "no progress, frequency lines or warnings on standard error (errors still show)");
  app.add_flag("--markers", o.markers, "half-octave markers: a silent step at each new band");
  // Either this option or --phase-period switches the stepping on. When only one of them is given,
  // the other value keeps its default.
  app.add_option_function<int32_t>(
         "--phase-step",
         [&o](const int32_t& v) {
           o.phaseStep = v;
           o.phaseStepping = true;
         },
         "phase stepping on: both channels jump by DEG degrees, 0..180 (default 6)")
      ->transform(WholeNumber(defaults::kMinPhaseStep, defaults::kMaxPhaseStep,
                              "a whole number of degrees, 0 to 180"))
      ->type_name("DEG");
  app.add_option_function<int32_t>(
         "--phase-period",
         [&o](const int32_t& v) {
           o.phasePeriod = v;
           o.phaseStepping = true;
         },
         "phase stepping on: a step every S seconds of played audio, 5..300 (default 30)")
      ->transform(WholeNumber(defaults::kMinPhaseStepPeriod, defaults::kMaxPhaseStepPeriod,
                              "a whole number of seconds, 5 to 300"))
      ->type_name("S");
  app.add_flag("--describe", o.describe,
               "export: add cue points, the block's loop and the reproducing command to the file");
  // Each group only registers its options and stores their values; the matching checks run
  // together in FinishCommandOptions, once the whole line has been read.
  AddTestSignalOptions(app, o);
  AddMultitoneOptions(app, o);
  AddNoiseOptions(app, o);
  AddToneOptions(app, o);
  AddFormatOptions(app, o);
}

// Kept apart from the common options because only playing has a device. ParseCommandLine doesn't
// add it, so a reproducing command that contains --device is refused there.
void AddPlayOptions(CLI::App& app, CommandOptions& o) {
  app.add_option("--device", o.device,
                 "the output device: an id or a name that \"tessimar devices\" lists (default: "
                 "the system's default output)")
      ->type_name("ID|NAME");
}

std::string FinishCommandOptions(CommandOptions& o) {
  // As typed, for the messages below (the fine values' check leaves their whole part).
  const std::optional<std::string> typedF1 = o.f1Text;
  const std::optional<std::string> typedF2 = o.f2Text;
  // First of all the checks: it cuts a fraction off the frequency texts, which the whole-number
  // test below would otherwise refuse, and it turns the level texts into the values compared
  // further down.
  if (std::string problem = FinishFineValues(o); !problem.empty()) return problem;
  // The window falls back to 150/300 Hz for a text that is not a whole number; typed on a
  // command line, such a text is a mistake to point at.
  for (auto [name, text] : {std::pair{"--f1", &o.f1Text}, std::pair{"--f2", &o.f2Text}}) {
    if (!*text) continue;
    const std::string trimmed = TrimBlanks(**text);
    // Only text that isn't a whole number stops here. A whole number that is too large or below 1
    // goes on to the next loop, which has the words for it.
    if (ParseDecimalInt32(trimmed).kind == DecimalInt32::Kind::kNotInteger) {
      // A decimal fraction is fine in the other formats: say so.
      const bool decimal = ParseScaledDecimal(trimmed, 3).has_value();
      return std::string(name) + ": \"" + **text + "\" is not a whole number of Hz (1 to " +
             std::to_string(std::numeric_limits<int32_t>::max()) + ")" +
             (decimal ? "; fractions of a hertz need another output format (--rate, --format "
                        "or --oscillator)"
                      : "");
    }
    *text = trimmed;
  }
  // A frequency given is checked whether or not the speed plays it: the window's start skips a
  // field its speed does not use, but a command line that names a frequency no speed could
  // play is a mistake, and a line refused for one speed is refused for all.
  for (auto [name, field, text, typed, parsed] :
       {std::tuple{"--f1", "F1", &o.f1Text, &typedF1, &o.f1},
        std::tuple{"--f2", "F2", &o.f2Text, &typedF2, &o.f2}}) {
    // An option left out keeps no parsed value, and the start then falls back on the range's
    // frequency.
    if (!*text) continue;
    *parsed = ParseFrequencyText(**text, 0);
    // The words of the start's refusal (StartProblemUsage), with the value as typed.
    const char* problem = (*parsed)->outOfRange ? " is out of range"
                          : (*parsed)->hz < 1   ? " must be at least 1 Hz"
                                                : nullptr;
    if (problem != nullptr) {
      return std::string(name) + ": " + field + problem + " (\"" + **typed + "\")";
    }
  }

  // Looked up even when --signal is given and will replace it, so a misspelt speed is refused in
  // that case as well.
  const std::optional<SpeedMode> code = SpeedModeFromName(o.speedText);
  if (!code) {
    // Both the short words and the window's item texts are candidates for the suggestion, as both
    // are accepted.
    std::vector<std::string> words;
    for (const SpeedTraits& speed : kSpeedModes) {
      if (speed.testSignal) continue;
      words.emplace_back(speed.shortForm);
      words.emplace_back(speed.item);
    }
    return "--speed: unknown sweep speed \"" + o.speedText + "\"" + DidYouMean(o.speedText, words);
  }
  o.speedMode = *code;
  // Must run ahead of the two calls after it: it puts the mode of --signal into speedMode, and
  // they judge their options by that mode.
  if (std::string problem = FinishTestSignalOptions(o); !problem.empty()) return problem;
  if (std::string problem = FinishNoiseOptions(o); !problem.empty()) return problem;
  if (std::string problem = FinishToneOptions(o); !problem.empty()) return problem;

  if (o.channels == ChannelMode::kIndependent) {
    // A channel without a level option keeps its default; the two don't affect each other here.
    if (o.leftLevelOption) o.leftLevelHundredths = *o.leftLevelOption;
    if (o.rightLevelOption) o.rightLevelHundredths = *o.rightLevelOption;
  } else {
    // The bars are locked: one level for both channels.
    if (o.leftLevelOption && o.rightLevelOption && *o.leftLevelOption != *o.rightLevelOption) {
      return "--left-level and --right-level differ, but the levels are locked together; give "
             "--channels independent for two levels";
    }
    const std::optional<int32_t> level = o.leftLevelOption ? o.leftLevelOption : o.rightLevelOption;
    if (level) o.leftLevelHundredths = o.rightLevelHundredths = *level;
  }
  // Whole dB for what the default format shows (a fine level's whole part).
  o.leftLevel = o.leftLevelHundredths / kLevelHundredthsPerDb;
  o.rightLevel = o.rightLevelHundredths / kLevelHundredthsPerDb;

  // Saved ahead of the clamp, as the number that was typed can't be recovered afterwards.
  o.durationGiven = o.durationSeconds;
  o.durationSeconds =
      std::clamp(o.durationSeconds, defaults::kMinSweepSeconds, defaults::kMaxSweepSeconds);
  // Works with the clamped duration. "--duration 2 --steps 6000" is measured against 5 s, so 6000
  // steps exceed its 5000 ms and are refused. Speeds other than the slow ones skip this.
  if (IsSlowMode(o.speedMode) &&
      static_cast<int64_t>(o.steps) > int64_t{o.durationSeconds} * 1000) {
    return "--steps: " + std::to_string(o.steps) + " steps do not fit " +
           std::to_string(o.durationSeconds) + " s (at most one step per millisecond)";
  }
  // Runs after the mode, the format and the levels have all been settled.
  if (std::string problem = FinishMultitoneOptions(o); !problem.empty()) return problem;
  return {};
}

namespace {

// The usage error for words no option or argument took: the first, when it is an unknown
// option, with the nearest known one; else the words. After a "--" every word is a word, not an
// option.
int ExtrasUsage(const CLI::App& app, std::string_view command) {
  std::vector<std::string> extras = app.remaining();
  // remove() moves the other words forward in their order and returns the new end. That this
  // differs from the old end is the only trace of a "--", so it has to be compared before the
  // erase.
  const auto end = std::remove(extras.begin(), extras.end(), "--");
  const bool optionsEnded = end != extras.end();
  extras.erase(end, extras.end());
  // A lone "-" is a word, not an option, hence the test for more than one character.
  if (!optionsEnded && !extras.empty() && extras.front().size() > 1 && extras.front()[0] == '-') {
    const std::string& typed = extras.front();
    // Cuts off a value given with "=", so that "--sped=pink" is compared and reported as "--sped".
    // Without a "=" the whole word is taken.
    const std::string name = typed.substr(0, typed.find('='));
    return UsageError(command,
                      "unknown option \"" + name + "\"" + DidYouMean(name, OptionNames(app)));
  }
  return UsageError(command, NotExpectedText(extras));
}

}  // namespace

std::optional<int> ParseArguments(CLI::App& app, int argc, char** argv, std::string_view command) {
  UseProgramHelp(app);
  try {
    // The handlers below run from the special cases to the general one. Help, version and leftover
    // words are all kinds of ParseError in CLI11, so the general handler would swallow them if it
    // came first.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // exit() prints the help and returns the status to end with, so asking for help is not treated
    // as a usage error.
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ExtrasError&) {
    return ExtrasUsage(app, command);
  } catch (const CLI::ParseError& e) {
    return UsageError(command, e.what());
  }
  // No value means that the arguments were accepted and the caller should carry on; any value is
  // the exit status to return at once.
  return std::nullopt;
}

std::optional<int> ParseSubcommand(const char* command, const char* description, int argc,
                                   char** argv, CommandOptions& options, std::string* file) {
  // The app lives only for this call. What it parsed remains in options and, for export, in *file,
  // both of which belong to the caller.
  CLI::App app{description, command};
  UseProgramHelp(app);
  // The file pointer also selects the command: with one the line takes FILE and --inverse, without
  // one it takes --device instead.
  if (file != nullptr) {
    app.add_option("FILE", *file,
                   "the .wav file to write (replaced only once complete), or - for standard output")
        ->required()
        ->type_name("");
  }
  AddCommandOptions(app, options);
  if (file == nullptr) AddPlayOptions(app, options);  // play has no FILE
  if (file != nullptr) {
    app.add_option_function<std::string>(
           "--inverse", [&options](const std::string& v) { options.inverseFile = v; },
           "also write the inverse filter of sync-sweep or linear-sweep to INVERSE, in the same "
           "format and rate: the sweep reversed in time (for sync-sweep falling 6 dB per "
           "octave), so that the sweep convolved with it is a band-limited impulse; with "
           "--describe its comment states the pass-band gain and the impulse's frame")
        ->type_name("INVERSE");
  }
  // Skips argv[0], the subcommand's own name, and prepares "--name=" so that CLI11 sees an empty
  // value. Passing argc and argv straight to the parser would miss that step.
  std::vector<std::string> args = ArgumentsForParse(argc, argv);
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ExtrasError&) {
    return ExtrasUsage(app, command);
  } catch (const CLI::ParseError& e) {
    return UsageError(command, e.what());
  }
  // Reached only after a clean parse. Mistakes in the values get the same form of message and the
  // same kind of status as mistakes in the syntax.
  if (std::string problem = FinishCommandOptions(options); !problem.empty()) {
    return UsageError(command, problem);
  }
  return std::nullopt;
}

std::string ParseCommandLine(const std::string& line, CommandOptions& options) {
  CLI::App app{"tessimar"};
  AddCommandOptions(app, options);
  try {
    // The false tells CLI11 that the line begins with the first argument and has no program name
    // in front.
    app.parse(line, false);
  } catch (const CLI::ParseError& e) {
    // The message is returned rather than printed, and an empty result means success, as in
    // FinishCommandOptions. This differs from ParseSubcommand, which reports the mistake itself
    // and returns a status.
    return e.what();
  }
  return FinishCommandOptions(options);
}

std::string StartProblemUsage(std::string_view problem, const CommandOptions& o) {
  // The kind of problem is recognised by its wording, so these tests depend on the texts staying
  // in step with the code that produces them. Each branch puts the option to change in front.
  if (problem == kNoPassText) {
    return "--speed " + std::string(FindSpeed(o.speedMode)->shortForm) + ": " +
           std::string(problem) + "; give --seconds S to write S seconds of it";
  }
  if (problem.rfind("--level-is", 0) == 0) return std::string(problem);  // RmsLevel.h's words
  // Outside independent the two levels are locked together, so naming --left-level alone is enough
  // there.
  if (problem.rfind(kNoiseLevelProblemStart, 0) == 0) {
    return (o.channels == ChannelMode::kIndependent ? "--left-level/--right-level: "
                                                    : "--left-level: ") +
           std::string(problem);
  }
  // Whatever doesn't speak of F1 or F2 is put down to the format, and the options that differ from
  // the default one are listed in front of it.
  if (problem.rfind("F1", 0) != 0 && problem.rfind("F2", 0) != 0) {
    return FormatOptionsText(o.format) + ": " + std::string(problem);
  }
  const bool aboutF2 = problem.rfind("F2", 0) == 0;
  const StartInputs start = command::StartInputsFor(o);
  const std::optional<std::string>& typed = aboutF2 ? o.f2Text : o.f1Text;
  // Without an option the message quotes the frequency the start worked out itself, so the user
  // sees which value was refused.
  const std::string given = typed ? *typed : std::to_string((aboutF2 ? start.f2 : start.f1).hz);
  return std::string(aboutF2 ? "--f2: " : "--f1: ") + std::string(problem) + " (\"" + given + "\")";
}

std::vector<std::string> AliasWarnings(const CommandOptions& o) {
  std::vector<std::string> lines;
  const SpeedTraits* speed = FindSpeed(o.speedMode);
  // A mode without a row in the table gives no warnings, since the row is what tells which
  // frequencies are played.
  if (speed == nullptr) return lines;
  const StartInputs start = command::StartInputsFor(o);
  // The entries refer to the frequencies inside start rather than copying them, so start has to
  // outlive this array.
  const struct {
    const char* option;
    bool used;
    const ParsedFrequency& hz;
  } frequencies[] = {{"--f1", speed->usesF1, start.f1}, {"--f2", speed->usesF2, start.f2}};
  const long double rate = o.format.sampleRate;
  for (const auto& f : frequencies) {
    // A frequency the speed doesn't play, or one that wasn't read as a valid number, gets no line.
    // Exactly half the rate isn't above it and passes. At 48000 Hz, 30000 is nearest to one times
    // the rate, so it is reported as heard at 18000 Hz, and 50000 at 2000 Hz.
    if (!f.used || f.hz.fellBack || f.hz.outOfRange || f.hz.hz <= rate / 2.0L) continue;
    // Folded back about the multiples of the rate: the distance to the nearest one.
    const long double heard = o.format.sampleRate == kSampleRate
                                  ? HeardFrequency(f.hz.hz)
                                  : std::fabs(f.hz.hz - rate * std::nearbyint(f.hz.hz / rate));
    lines.push_back(std::string(f.option) + " " + std::to_string(f.hz.hz) + " Hz is above " +
                    FrequencyCaption(rate / 2.0L) + " (half the sample rate) and is heard as " +
                    FrequencyCaption(heard));
  }
  return lines;
}

std::optional<std::string> ChannelNote(const CommandOptions& o) {
  const SpeedTraits* speed = FindSpeed(o.speedMode);
  // The quarter-cycle setting is the only one that can have no effect, so the others never need a
  // note.
  if (o.channels != ChannelMode::k90 || speed == nullptr) return std::nullopt;
  // The quarter cycle is a start phase of the right channel: the stepped speeds' oscillators
  // carry it, and the test signals compute their right channel shifted by it. A looped sweep
  // block, noise and impulses are made from one signal for both channels, as in "In phase".
  if (speed->kind != SpeedKind::kLooped || speed->testSignal) return std::nullopt;
  return "--channels 90: --speed " + std::string(speed->shortForm) +
         " plays the same signal on both channels (the quarter cycle applies to the slow, "
         "manual and no-sweep speeds and the test signals)";
}

std::optional<std::string> DurationNote(const CommandOptions& o) {
  if (!IsSlowMode(o.speedMode)) return std::nullopt;
  const SlowPlan plan = CheckSlowPlan(o.steps, o.durationSeconds, false);
  const int64_t rate = o.format.sampleRate;
  // The frames of one step are rounded down before the multiplication. At 44100 Hz a step of 250
  // ms is 11025 frames, and 180 of them make exactly 45 s. A step of 7 ms is 308.7 frames, taken
  // as 308, so 700 steps last 4.889 s and not 4.9 s.
  const int64_t frames = int64_t{plan.stepCount} * (int64_t{plan.stepMillis} * rate / 1000);
  const std::string given = "--duration " + std::to_string(o.durationGiven);
  std::string text;
  if (o.durationGiven != o.durationSeconds) {
    text = given +
           " is outside the slow sweep's 5 to 3600 s: " + std::to_string(o.durationSeconds) +
           " s is taken";
  }
  // Compared in whole frames, which avoids rounding: the note appears when the sweep differs from
  // the duration by as little as one frame.
  if (frames != int64_t{o.durationSeconds} * rate) {
    char length[160];
    std::snprintf(length, sizeof length,
                  "%d steps of %d ms (a step is a whole number of milliseconds) make the sweep "
                  "%.3f s long",
                  plan.stepCount, plan.stepMillis, static_cast<double>(frames) / rate);
    // The option is named once: here when the length is the only remark, otherwise already by the
    // remark on the limits, which this one then follows after a semicolon.
    text += (text.empty() ? given + ": " : "; ") + std::string(length);
  }
  // Nothing to say when the duration was taken as given and the steps fill it exactly.
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> LevelNote(const CommandOptions& o) {
  // Without a calibration the levels have no voltage to show, so there is no note.
  if (!o.calibration) return std::nullopt;
  // A peak level in volts is the RMS voltage of a sine of that peak.
  const std::string kind = o.levelRms ? "RMS" : "peak; in volts a sine's RMS";
  // A channel that is switched off reads "off", whatever level is set for it.
  const auto level = [&o](bool on, int32_t hundredths) {
    return on ? LevelInUnits(hundredths, o.calibration) : std::string("off");
  };
  // One figure serves both channels only when both are on and equal. If either is off, the two are
  // listed separately, so that the silent one is visible.
  if (o.leftOn && o.rightOn && o.leftLevelHundredths == o.rightLevelHundredths) {
    return "levels (" + kind + "): " + level(true, o.leftLevelHundredths);
  }
  return "levels (" + kind + "): left " + level(o.leftOn, o.leftLevelHundredths) + ", right " +
         level(o.rightOn, o.rightLevelHundredths);
}

std::string FormatWarning(std::string_view caption, std::string_view body) {
  return std::string(caption) + ": " + ShownLineBreaks(body, "\n  ");
}

}  // namespace tessimar::cli
