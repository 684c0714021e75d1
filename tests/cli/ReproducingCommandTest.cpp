// SPDX-License-Identifier: GPL-3.0-or-later
// The reproducing command of `export --describe`: every option in long form, and read back by
// the same option parser it gives the same options (so the same samples) again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandOptions.h"
#include "command/ReproducingCommand.h"
#include "command/SelectionFromOptions.h"
#include "command/SelectionOptions.h"
#include "synth/Generator.h"
#include "synth/SignalSource.h"
#include "synth/StartPlan.h"

namespace tessimar::cli {
namespace {

using command::ReproducingCommand;
using command::ShellWord;

// Each row feeds one round trip. The given text is parsed into options, ReproducingCommand spells
// them out as one full command, and that text without its program and file part is parsed again.
// The second set of options must print the same command and agree in the compared fields. The want
// text is matched character by character, so option order and blanks count too.
struct Case {
  const char* given;  // options as a user typed them
  const char* want;   // the command for file "x.wav"
};

const Case kCases[] = {
    {"",
     "tessimar export x.wav --speed fast-smooth --range speech --f1 300 --f2 3000 --sweep log "
     "--waveform sine --channels in-phase --left-level 20 --right-level 20 --duration 45 "
     "--steps 180 --declick --no-trigger"},
    {"--speed \"Slow - loop\" --range custom --f1 ' 1000 ' --left-level 3 --no-declick --trigger "
     "--markers --seconds 2.5 --phase-step 45 --describe",
     "tessimar export x.wav --speed slow-loop --range custom --f1 1000 --f2 4000 --sweep log "
     "--waveform sine --channels in-phase --left-level 3 --right-level 3 --duration 45 "
     "--steps 180 --no-declick --trigger --seconds 2.5 --markers --phase-step 45 "
     "--phase-period 30 --describe"},
    {"--speed white --seed 7 --channels independent --left-level 1 --right-level 40 --right-off "
     "--sweep linear --waveform square --duration 9999 --steps 12",
     "tessimar export x.wav --speed white --range speech --f1 300 --f2 3000 --sweep linear "
     "--waveform square --channels independent --left-level 1 --right-level 40 --right-off "
     "--duration 3600 --steps 12 --declick --no-trigger --seed 7"},
    // A test signal's own parameters and the band-limited waveforms.
    {"--signal smpte --tones 50,6000 --ratio 2.5",
     "tessimar export x.wav --speed smpte --range speech --f1 300 --f2 3000 --sweep log "
     "--waveform sine --tones 50,6000 --ratio 2.5 --channels in-phase --left-level 20 "
     "--right-level 20 --duration 45 --steps 180 --declick --no-trigger"},
    {"--signal bursts --bursts 20,31.5,63 --waveform sawtooth",
     "tessimar export x.wav --speed bursts --range speech --f1 300 --f2 3000 --sweep log "
     "--waveform sawtooth --bursts 20,31.5,63 --channels in-phase --left-level 20 "
     "--right-level 20 --duration 45 --steps 180 --declick --no-trigger"},
    // The continuous sweeps name their length and lead-in, given or not.
    {"--signal sync-sweep --range wide --sweep-seconds 2.5 --lead-in 0.125",
     "tessimar export x.wav --speed sync-sweep --range wide --f1 20 --f2 20000 --sweep log "
     "--waveform sine --sweep-seconds 2.5 --lead-in 0.125 --channels in-phase --left-level 20 "
     "--right-level 20 --duration 45 --steps 180 --declick --no-trigger"},
    {"--signal linear-sweep",
     "tessimar export x.wav --speed linear-sweep --range speech --f1 300 --f2 3000 --sweep log "
     "--waveform sine --sweep-seconds 10 --lead-in 0 --channels in-phase --left-level 20 "
     "--right-level 20 --duration 45 --steps 180 --declick --no-trigger"},
    {"--signal harmonics --f1 1000 --harmonics ' 2:-60, 3:-70.5@90,10:-100@-180'",
     "tessimar export x.wav --speed harmonics --range speech --f1 1000 --f2 3000 --sweep log "
     "--waveform sine --harmonics 2:-60,3:-70.5@90,10:-100@-180 --channels in-phase "
     "--left-level 20 --right-level 20 --duration 45 --steps 180 --declick --no-trigger"},
    {"--signal harmonics --harmonics none --rate 48000 --format f32",
     "tessimar export x.wav --speed harmonics --range speech --f1 300 --f2 3000 --sweep log "
     "--waveform sine --harmonics none --channels in-phase --left-level 20 --right-level 20 "
     "--duration 45 --steps 180 --declick --no-trigger --rate 48000 --format f32 --oscillator "
     "table --dither none"},
    {"--signal pulse --f1 440 --duty 12.5",
     "tessimar export x.wav --speed pulse --range speech --f1 440 --f2 3000 --sweep log "
     "--waveform sine --duty 12.5 --channels in-phase --left-level 20 --right-level 20 "
     "--duration 45 --steps 180 --declick --no-trigger"},
    {"--signal bursts --cycles 10.5 --gap 0 --window rect",
     "tessimar export x.wav --speed bursts --range speech --f1 300 --f2 3000 --sweep log "
     "--waveform sine --cycles 10.5 --gap 0 --window rect --channels in-phase --left-level 20 "
     "--right-level 20 --duration 45 --steps 180 --declick --no-trigger"},
    {"--signal tones --tones 440,1000,5000 --ratio 1,2,0.5",
     "tessimar export x.wav --speed tones --range speech --f1 300 --f2 3000 --sweep log "
     "--waveform sine --tones 440,1000,5000 --ratio 1,2,0.5 --channels in-phase --left-level 20 "
     "--right-level 20 --duration 45 --steps 180 --declick --no-trigger"},
    {"--signal tones --tones 60,7000 --ratio 4",
     "tessimar export x.wav --speed tones --range speech --f1 300 --f2 3000 --sweep log "
     "--waveform sine --tones 60,7000 --ratio 4,1 --channels in-phase --left-level 20 "
     "--right-level 20 --duration 45 --steps 180 --declick --no-trigger"},
    // Another format: all four format words, tenths of a dB and thousandths of a hertz.
    {"--rate 96000 --format s24 --oscillator precise --speed slow --f1 1000.25 --f2 4000.5 "
     "--channels independent --left-level 20.5 --right-level 99.9 --seconds 12 --phase-step 90 "
     "--phase-period 5 --describe",
     "tessimar export x.wav --speed slow --range speech --f1 1000.25 --f2 4000.5 --sweep log "
     "--waveform sine --channels independent --left-level 20.5 --right-level 99.9 --duration 45 "
     "--steps 180 --declick --no-trigger --rate 96000 --format s24 --oscillator precise "
     "--dither none --seconds 12 --phase-step 90 --phase-period 5 --describe"},
    {"--oscillator precise --dither tpdf --speed manual --f1 31.125 --left-level 41",
     "tessimar export x.wav --speed manual --range speech --f1 31.125 --f2 3000 --sweep log "
     "--waveform sine --channels in-phase --left-level 41 --right-level 41 --duration 45 "
     "--steps 180 --declick --no-trigger --rate 44100 --format s16 --oscillator precise "
     "--dither tpdf"},
    // An RMS level given in dBu: written as the hundredths of a dB below full scale it came to
    // (0.775 V x 10^(-24.5/20) / 1.228 V is -28.4983 dBFS), with no calibration needed again.
    {"--format f32 --signal multitone --level-is rms --calibration 1.228V --left-level -24.5dBu "
     "--describe",
     "tessimar export x.wav --speed multitone --range speech --f1 300 --f2 3000 --sweep log "
     "--waveform sine --channels in-phase --left-level 28.5 --right-level 28.5 --level-is rms "
     "--duration 45 --steps 180 --declick --no-trigger --rate 44100 --format f32 --oscillator "
     "table --dither none --describe"},
};

TEST(ReproducingCommand, SpellsOutEveryOptionAndReadsBackTheSame) {
  for (const Case& c : kCases) {
    CommandOptions given;
    ASSERT_EQ(ParseCommandLine(c.given, given), "") << c.given;
    const std::string command = ReproducingCommand(given, "x.wav");
    EXPECT_EQ(command, c.want);
    const std::string prefix = "tessimar export x.wav ";
    ASSERT_EQ(command.rfind(prefix, 0), 0U);
    CommandOptions again;
    ASSERT_EQ(ParseCommandLine(command.substr(prefix.size()), again), "") << command;
    EXPECT_EQ(ReproducingCommand(again, "x.wav"), command);
    EXPECT_EQ(again.speedMode, given.speedMode);
    EXPECT_EQ(again.seconds, given.seconds);
    EXPECT_EQ(again.leftLevel, given.leftLevel);
    EXPECT_EQ(again.rightLevel, given.rightLevel);
    EXPECT_EQ(again.leftLevelHundredths, given.leftLevelHundredths);
    EXPECT_EQ(again.rightLevelHundredths, given.rightLevelHundredths);
    EXPECT_EQ(again.levelRms, given.levelRms);
    EXPECT_EQ(again.f1Millis, given.f1Millis);
    EXPECT_EQ(again.f2Millis, given.f2Millis);
    EXPECT_EQ(again.format, given.format);
    EXPECT_EQ(again.seed, given.seed);
    EXPECT_EQ(again.phaseStepping, given.phaseStepping);
    // The same selection and start, so the same samples.
    EXPECT_TRUE(command::SelectionFor(again) == command::SelectionFor(given)) << command;
    const StartInputs in = command::StartInputsFor(given);
    const StartInputs inAgain = command::StartInputsFor(again);
    EXPECT_EQ(inAgain.f1.hz, in.f1.hz) << command;
    EXPECT_EQ(inAgain.f2.hz, in.f2.hz) << command;
    EXPECT_EQ(inAgain.durationSeconds, in.durationSeconds) << command;
    EXPECT_EQ(inAgain.markers, in.markers) << command;
  }
}

// The window's start leaves a field alone that its speed does not play, so Save As may find
// F1 or F2 below 1 Hz there; the command line refuses such a value whatever the speed, so the
// command names 1 Hz, which writes the same samples, and reads back.
TEST(ReproducingCommand, AFieldTheSpeedDoesNotPlayIsNamedAsOneHertz) {
  const struct {
    SpeedMode speed;
    int32_t f1;
    int32_t f2;
    const char* words;  // what the command says of them
  } cases[] = {
      {kImpulse, 0, -5, "--f1 1 --f2 1 "},
      {kPinkNoise, 440, 0, "--f1 440 --f2 1 "},
      {kNoSweep, 1000, 0, "--f1 1000 --f2 1 "},
      {kSmpte, -1, 0, "--f1 1 --f2 1 "},
  };
  for (const auto& c : cases) {
    CommandOptions window;
    ASSERT_EQ(ParseCommandLine("--range custom", window), "");
    Selection s = command::SelectionFor(window);
    s.speedMode = c.speed;
    s.f1 = c.f1;
    s.f2 = c.f2;
    const std::optional<CommandOptions> options = command::OptionsForSelection(s);
    ASSERT_TRUE(options.has_value()) << c.words;
    const std::string command = ReproducingCommand(*options, "x.wav");
    EXPECT_NE(command.find(c.words), std::string::npos) << command;
    const std::string prefix = "tessimar export x.wav ";
    CommandOptions again;
    EXPECT_EQ(ParseCommandLine(command.substr(prefix.size()), again), "") << command;
  }
}

// Plain file names and paths pass through bare, while a blank, a quote, a dollar sign or a
// semicolon puts the whole word in single quotes.
TEST(ReproducingCommand, QuotesWordsForTheShell) {
  EXPECT_EQ(ShellWord("sweep.wav"), "sweep.wav");
  EXPECT_EQ(ShellWord("/tmp/a-b_c.wav"), "/tmp/a-b_c.wav");
  EXPECT_EQ(ShellWord("my sweep.wav"), "'my sweep.wav'");
  // A single quote cannot be escaped inside single quotes, so the word is closed, a backslash and
  // quote are added, and it is opened again. The doubled backslash is only C++ spelling.
  EXPECT_EQ(ShellWord("it's"), "'it'\\''s'");
  EXPECT_EQ(ShellWord("$HOME;rm"), "'$HOME;rm'");
  // Without the quotes an empty word would vanish from the command line and the words after it
  // would move up.
  EXPECT_EQ(ShellWord(""), "''");
}

}  // namespace
}  // namespace tessimar::cli

namespace tessimar::cli {
namespace {

// One pass of a selection's signal, encoded.
std::vector<unsigned char> OnePass(const Selection& s) {
  Generator g;
  g.selection = s;
  SetStartPhases(g);
  SourceOptions options;
  options.onePass = true;
  SignalSource source(g, nullptr, options);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(source.endFrame()) * 4);
  source.Render(source.endFrame(), bytes.data(), nullptr);
  return bytes;
}

// The window plays the tones at any F1; the command line takes whole hertz below half the rate,
// a pulse from 20 Hz and only harmonics below half the rate. The window's Save As names the
// command that writes the same samples, or none where there is no such command.
TEST(ReproducingCommand, TonesOfTheWindowAreNamedAsTheyPlay) {
  const struct {
    SpeedMode speed;
    int32_t f1;
    const char* words;  // what the command says of them; nullptr: no command
  } cases[] = {
      {kHarmonics, 1000, "--f1 1000 --f2 3000 --sweep log --waveform sine --channels"},
      {kHarmonics, 8000, "--f1 8000 --f2 3000 --sweep log --waveform sine --harmonics 2:-60 "},
      {kHarmonics, 15000, "--f1 15000 --f2 3000 --sweep log --waveform sine --harmonics none "},
      {kHarmonics, 22050, nullptr},
      {kPulse, 5, "--f1 20 --f2 3000 --sweep log --waveform sine --channels"},
      {kPulse, 22050, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.f1);
    CommandOptions window;
    ASSERT_EQ(ParseCommandLine("", window), "");
    Selection s = command::SelectionFor(window);
    s.speedMode = c.speed;
    s.f1 = c.f1;
    const std::optional<CommandOptions> options = command::OptionsForSelection(s);
    ASSERT_EQ(options.has_value(), c.words != nullptr);
    if (!options) continue;
    const std::string line = ReproducingCommand(*options, "x.wav");
    EXPECT_NE(line.find(c.words), std::string::npos) << line;
    CommandOptions again;
    ASSERT_EQ(ParseCommandLine(line.substr(std::string("tessimar export x.wav ").size()), again),
              "")
        << line;
    Selection played = command::SelectionFor(again);
    played.f1 = command::StartInputsFor(again).f1.hz;
    EXPECT_TRUE(OnePass(played) == OnePass(s)) << line;
  }
}

}  // namespace
}  // namespace tessimar::cli
