// SPDX-License-Identifier: GPL-3.0-or-later
// The output format of a selection and the finer levels and frequencies it allows: names,
// captions, the checks that refuse a combination, and the fine values' parsing and gains.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "synth/FineValue.h"
#include "synth/Generator.h"
#include "synth/Level.h"
#include "synth/SampleGrid.h"
#include "synth/SignalFormat.h"

namespace tessimar {
namespace {

// Calls the format and fine-value helpers directly, without rendering a signal. The format decides
// what else a selection may hold: the default one takes whole decibels and whole hertz, and a
// change of rate, encoding or oscillator opens tenths of a decibel and thousandths of a hertz. The
// checks return a text that is empty when the value is accepted, so refusals are tested by a
// fragment of that text. Parsers return an empty optional instead.
TEST(SignalFormat, DefaultIsTheOriginalSignalAndAllowsNoFineValues) {
  const SignalFormat f;
  EXPECT_EQ(f.sampleRate, 44100);
  EXPECT_EQ(f.encoding, SampleEncoding::kS16);
  EXPECT_EQ(f.oscillator, OscillatorKind::kTable);
  EXPECT_EQ(f.dither, DitherKind::kNone);
  EXPECT_TRUE(IsDefaultFormat(f));
  EXPECT_FALSE(AllowsFineValues(f));
  EXPECT_EQ(Selection{}.format, f);
  // Any one field away from the default allows fine values.
  for (SignalFormat other : {SignalFormat{48000}, SignalFormat{44100, SampleEncoding::kS24},
                             SignalFormat{44100, SampleEncoding::kF32},
                             SignalFormat{44100, SampleEncoding::kS16, OscillatorKind::kPrecise}}) {
    EXPECT_FALSE(IsDefaultFormat(other)) << FormatCaption(other);
    EXPECT_TRUE(AllowsFineValues(other)) << FormatCaption(other);
  }
}

TEST(SignalFormat, SizesNamesAndCaptions) {
  struct Case {
    SignalFormat format;
    // Both channels together: 2 x 2 bytes for 16-bit, 2 x 3 for packed 24-bit, 2 x 4 for float.
    int32_t bytesPerFrame;
    int32_t validBits;
    const char* caption;
  };
  for (const Case& c : {
           Case{{}, 4, 16, "44.1 kHz 16-bit"},
           Case{{48000, SampleEncoding::kS24}, 6, 24, "48 kHz 24-bit"},
           Case{{88200, SampleEncoding::kF32, OscillatorKind::kPrecise},
                8,
                32,
                "88.2 kHz float precise"},
           Case{{96000, SampleEncoding::kS16, OscillatorKind::kPrecise, DitherKind::kTpdf},
                4,
                16,
                "96 kHz 16-bit precise TPDF"},
           Case{{192000, SampleEncoding::kS24}, 6, 24, "192 kHz 24-bit"},
       }) {
    EXPECT_EQ(BytesPerFrame(c.format), c.bytesPerFrame) << c.caption;
    EXPECT_EQ(ValidBits(c.format.encoding), c.validBits) << c.caption;
    EXPECT_EQ(FormatCaption(c.format), c.caption);
    // The parser's optional is compared with a plain value, so a name that fails to parse fails
    // here too.
    EXPECT_EQ(EncodingFromName(EncodingName(c.format.encoding)), c.format.encoding);
    EXPECT_EQ(OscillatorFromName(OscillatorName(c.format.oscillator)), c.format.oscillator);
    EXPECT_EQ(DitherFromName(DitherName(c.format.dither)), c.format.dither);
  }
  // Near misses are refused, not mapped to a default: a capital S, a bare bit count, an empty
  // word.
  for (const char* word : {"", "S16", "s32", "float", "f64", "16"}) {
    EXPECT_FALSE(EncodingFromName(word).has_value()) << word;
  }
  EXPECT_FALSE(OscillatorFromName("exact").has_value());
  EXPECT_FALSE(DitherFromName("rpdf").has_value());
}

TEST(SignalFormat, ProblemsNameWhatCannotBeMade) {
  for (const int32_t rate : kSampleRates) {
    EXPECT_EQ(FormatProblem(SignalFormat{rate}), "") << rate;
  }
  // The rates form a list, not a range: 44101 and 176400 lie between accepted rates, and 22050 is
  // half of one. The text must quote the refused number.
  for (const int32_t rate : {0, 8000, 22050, 44101, 176400, 384000}) {
    EXPECT_NE(FormatProblem(SignalFormat{rate}).find(std::to_string(rate)), std::string::npos);
  }
  // TPDF needs both 16-bit samples and the precise oscillator; the lines below break one condition
  // at a time.
  SignalFormat dithered{48000, SampleEncoding::kS16, OscillatorKind::kPrecise, DitherKind::kTpdf};
  EXPECT_EQ(FormatProblem(dithered), "");
  dithered.encoding = SampleEncoding::kS24;
  EXPECT_NE(FormatProblem(dithered).find("16-bit"), std::string::npos);
  // Back to 16-bit, so that the oscillator is the one thing left to refuse.
  dithered.encoding = SampleEncoding::kS16;
  dithered.oscillator = OscillatorKind::kTable;
  EXPECT_NE(FormatProblem(dithered).find("precise"), std::string::npos);
}

TEST(SignalFormat, FramesKeepSecondsAtEveryRate) {
  for (const int32_t rate : kSampleRates) {
    EXPECT_EQ(FramesAtRate(rate, 1.0L), rate);
    EXPECT_EQ(FramesAtRate(rate, 0.0L), 0);
  }
  // 1.3 and 0.01 have no exact binary form, so a product may land just beside its whole number;
  // plain truncation could then lose a frame from 44100 x 1.3 = 57330.
  EXPECT_EQ(FramesAtRate(44100, 1.3L), 57330);
  EXPECT_EQ(FramesAtRate(48000, 1.3L), 62400);
  EXPECT_EQ(FramesAtRate(192000, 1.3L), 249600);
  EXPECT_EQ(FramesAtRate(44100, 0.01L), 441);
  EXPECT_EQ(FramesAtRate(88200, 0.01L), 882);
}

TEST(FineValue, WholeLevelsGiveTheDefaultGainsExactly) {
  for (int32_t db = 0; db <= 120; ++db) {
    // Compared without tolerance: a whole level must give the identical gain by either path.
    EXPECT_EQ(LevelTenthsToGain(db * 10), LevelToGain(db)) << db;
  }
  EXPECT_NEAR(static_cast<double>(LevelTenthsToGain(205)), std::pow(10.0, -20.5 / 20.0), 1e-15);
  // The gain is only about 1e-6 here, so the absolute tolerance is tightened to match.
  EXPECT_NEAR(static_cast<double>(LevelTenthsToGain(1199)), std::pow(10.0, -119.9 / 20.0), 1e-18);
}

TEST(FineValue, LevelsAllowedByFormat) {
  const SignalFormat table;
  const SignalFormat wide{96000, SampleEncoding::kS24};
  // 16 bits at another rate or from the precise oscillator: fine levels, but none whose peak
  // rounds to silence; with dither the tone is there below the smallest step.
  const SignalFormat fine16{48000, SampleEncoding::kS16};
  const SignalFormat dithered16{44100, SampleEncoding::kS16, OscillatorKind::kPrecise,
                                DitherKind::kTpdf};
  struct Case {
    int32_t tenths;
    // Whole decibels from 0 to 41: 205 fails for its odd tenth, 420 for its depth.
    bool inDefault;
    bool inWide;
    bool inFine16;
  };
  // The values sit on both sides of each limit: -1 and 0, 410 and 420, 963 and 964, 1200 and 1201.
  for (const Case& c :
       {Case{0, true, true, true}, Case{200, true, true, true}, Case{410, true, true, true},
        Case{205, false, true, true}, Case{420, false, true, true}, Case{963, false, true, true},
        Case{964, false, true, false}, Case{1200, false, true, false},
        Case{1201, false, false, false}, Case{-1, false, false, false}}) {
    EXPECT_EQ(LevelProblem(table, c.tenths).empty(), c.inDefault) << c.tenths;
    EXPECT_EQ(LevelProblem(wide, c.tenths).empty(), c.inWide) << c.tenths;
    EXPECT_EQ(LevelProblem(fine16, c.tenths).empty(), c.inFine16) << c.tenths;
    // Shares the 24-bit column although its samples are 16-bit: 964 and 1200 pass with dither and
    // fail without.
    EXPECT_EQ(LevelProblem(dithered16, c.tenths).empty(), c.inWide) << c.tenths;
  }
  EXPECT_EQ(MaxLevelTenths(table), 410);
  EXPECT_EQ(MaxLevelTenths(wide), 1200);
  EXPECT_EQ(MaxLevelTenths(fine16), 963);
  // The deepest 16-bit level still has a peak of one step; a tenth deeper has none.
  EXPECT_EQ(Quantise<int16_t>(LevelTenthsToGain(963) * 32767.0L), 1);
  // 10^(-96.3 / 20) x 32767 is about 0.502 and rounds to 1; at 96.4 dB it is about 0.496 and
  // rounds to 0.
  EXPECT_EQ(Quantise<int16_t>(LevelTenthsToGain(964) * 32767.0L), 0);
  EXPECT_NE(LevelProblem(fine16, 1000).find("silence in 16 bits"), std::string::npos);
  EXPECT_NE(LevelProblem(table, 205).find("20.5 dB"), std::string::npos);
  EXPECT_EQ(FrequencyFractionProblem(table, 0), "");
  EXPECT_NE(FrequencyFractionProblem(table, 250), "");
  EXPECT_EQ(FrequencyFractionProblem(wide, 250), "");
  // 1000 thousandths make a whole hertz, so they are refused even where fractions are allowed.
  EXPECT_NE(FrequencyFractionProblem(wide, 1000), "");
}

TEST(FineValue, ScaledDecimalsParseAndPrint) {
  struct Case {
    const char* text;
    // The result is the number times 10^decimals: "20.5" with 1 gives 205.
    int32_t decimals;
    std::optional<int64_t> value;
  };
  // Spaces around the number are skipped, but not inside it, and one side of the point may be
  // empty, but not both. Excess decimals are refused, not rounded: "20.05" with 1 gives neither
  // 200 nor 201.
  for (const Case& c :
       {Case{"20", 1, 200}, Case{"20.5", 1, 205}, Case{" 0.1 ", 1, 1}, Case{"20.", 1, 200},
        Case{".5", 1, 5}, Case{"1000.25", 3, 1000250}, Case{"1000.125", 3, 1000125},
        Case{"20.05", 1, std::nullopt}, Case{"1000.1255", 3, std::nullopt},
        Case{"-1", 1, std::nullopt}, Case{"+1", 1, std::nullopt}, Case{"", 1, std::nullopt},
        Case{".", 1, std::nullopt}, Case{"1.2.3", 3, std::nullopt}, Case{"1e3", 3, std::nullopt},
        Case{"1 000", 3, std::nullopt}}) {
    EXPECT_EQ(ParseScaledDecimal(c.text, c.decimals), c.value) << '"' << c.text << '"';
  }
  EXPECT_EQ(ScaledDecimalText(205, 1), "20.5");
  // Trailing zeros go, and the point with them when nothing follows it.
  EXPECT_EQ(ScaledDecimalText(200, 1), "20");
  EXPECT_EQ(ScaledDecimalText(1000250, 3), "1000.25");
  EXPECT_EQ(ScaledDecimalText(7, 3), "0.007");
  // The whole part is 0, which carries no sign, so the minus must be kept separately.
  EXPECT_EQ(ScaledDecimalText(-5, 1), "-0.5");
}

TEST(FineValue, SelectionHertzAddTheThousandths) {
  Selection s;
  s.f1 = 1000;
  s.f1Millis = 250;
  s.f2 = 20000;
  // A quarter is exact in binary, so exact comparison holds.
  EXPECT_EQ(StartHertz(s), 1000.25L);
  // f2Millis is left unset, so this also relies on its default of zero.
  EXPECT_EQ(EndHertz(s), 20000.0L);
}

}  // namespace
}  // namespace tessimar
