// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/MMErrorMessage.h"

#include <gtest/gtest.h>

#include <string>

namespace tessimar::output {
namespace {

TEST(MMErrorMessage, TableTextsIncludingTheLeadingBlankAndRepeatedTexts) {
  struct Case {
    uint32_t code;
    const char* text;
  };
  // The expected texts are exact: code 7 begins with a blank, 34 and 64 share one text, and so do
  // 97 and 166.
  const Case cases[] = {
      {0, "no error"},
      {1, "unspecified error"},
      {4, "device already allocated"},
      {6, "no device driver present"},
      {7, " memory allocation error"},
      {11, "invalid parameter passed"},
      {32, "unsupported wave format"},
      {35, "device is synchronous"},
      {34, "header not prepared"},
      {64, "header not prepared"},
      {69, "invalid setup"},
      {97, "request not completed"},
      {129, "time struct size"},
      {166, "request not completed"},
      {167, "joystick is unplugged"},
      {257, "file not found"},
      {265, "chunk not found"},
      {266, "file is unbuffered"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MMErrorMessage(c.code), c.text) << "code " << c.code;
  }
}

TEST(MMErrorMessage, CodesOutsideTheTableAndTheUpperBitsGiveTheFallbackOrTheLowWord) {
  const std::string fallback = "invalid parameter passed to error translation routine!";
  // Many of these sit right beside a listed code, such as 12 after 11, 31 before 32 and 267 after
  // 266, so a range that is off by one shows up. 65535 is the largest low word.
  for (uint32_t code : {12u, 31u, 36u, 63u, 70u, 96u, 98u, 128u, 164u, 168u, 256u, 267u, 65535u}) {
    EXPECT_EQ(MMErrorMessage(code), fallback) << "code " << code;
  }
  // Only the low 16 bits count: 65536 + 32 is 0x10020, whose low word is 32, and 0xFFFF0007 below
  // leaves 7.
  EXPECT_EQ(MMErrorMessage(65536u + 32u), "unsupported wave format");
  EXPECT_EQ(MMErrorMessage(0x10000u), "no error");
  EXPECT_EQ(MMErrorMessage(0xFFFF0007u), " memory allocation error");
}

TEST(OpenErrorText, FormatRefusalHasItsOwnTwoLinesOtherCodesThePrefix) {
  EXPECT_EQ(OpenErrorText(32),
            "Sorry, your sound card does not support\r\nstereo, 16-bit, 44.1KHz audio");
  // The upper bits do not hide a format refusal: the low word is 32 here too, so the text is the
  // same as above.
  EXPECT_EQ(OpenErrorText(65536u + 32u),
            "Sorry, your sound card does not support\r\nstereo, 16-bit, 44.1KHz audio");
  // Another format is named by its caption.
  EXPECT_EQ(
      OpenErrorText(32, "", OutputFormat{.sampleRate = 96000, .encoding = SampleEncoding::kS24}),
      "Sorry, your sound card does not support\r\nstereo, 96 kHz 24-bit audio");
  // A detail text follows after a single \r, even behind the two-line refusal, whose own lines are
  // parted by \r\n.
  EXPECT_EQ(OpenErrorText(32, "Invalid sample rate",
                          OutputFormat{.sampleRate = 192000, .encoding = SampleEncoding::kF32}),
            "Sorry, your sound card does not support\r\nstereo, 192 kHz float audio\rInvalid "
            "sample rate");
  EXPECT_EQ(OpenErrorText(6), "Error opening waveform audio.\rno device driver present");
  // The blank that starts the text of code 7 is kept after the \r.
  EXPECT_EQ(OpenErrorText(7), "Error opening waveform audio.\r memory allocation error");
  EXPECT_EQ(OpenErrorText(4, "Device unavailable"),
            "Error opening waveform audio.\rdevice already allocated\rDevice unavailable");
}

}  // namespace
}  // namespace tessimar::output
