// SPDX-License-Identifier: GPL-3.0-or-later
// The triggered stretch: a steady tone read at any played position gives the same frames,
// starting at its rising zero crossing; silence has no trigger and gives the latest frames.
#include "view/TriggeredStretch.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ViewTestSignals.h"
#include "output/OutputFormat.h"
#include "output/WaveHeader.h"
#include "view/FrameTap.h"

namespace tessimar::view {
namespace {

TEST(TriggeredStretchTest, ASteadyToneGivesTheSameFramesAtEveryPlayedPosition) {
  for (double hz : {1000.0, 997.0, 60.0, 12000.0}) {
    FrameQueue queue(64);
    FrameTap tap(queue);
    FrameHistory history(1 << 16);
    tap.Opened(output::kDefaultOutputFormat);
    const std::vector<int16_t> tone = test::StereoSine16(44100, hz, 44100, 0.5, 90.0);
    WaveHeader header;
    header.data = reinterpret_cast<const unsigned char*>(tone.data());
    header.bufferLength = 44100 * 4;
    tap.Submitted(header, 0, hz);
    history.Drain(queue);
    TriggeredStretch first;
    ASSERT_TRUE(first.Read(history, 20000, 300, hz, false));
    ASSERT_TRUE(first.triggered()) << hz;
    EXPECT_NEAR(first.frames()[0], 0.0F, 0.002F) << hz;
    EXPECT_GT(first.frames()[2], first.frames()[0]) << hz;
    for (int64_t heard : {20001, 20017, 23456, 40000}) {
      TriggeredStretch later;
      ASSERT_TRUE(later.Read(history, heard, 300, hz, false));
      float worst = 0.0F;
      for (std::size_t i = 0; i < later.frames().size(); ++i) {
        worst = std::max(worst, std::fabs(later.frames()[i] - first.frames()[i]));
      }
      // Linear interpolation between samples: at 12 kHz (3.7 samples a cycle) coarse.
      EXPECT_LT(worst, hz > 5000.0 ? 0.2F : 0.01F) << hz << " Hz at " << heard;
    }
  }
}

TEST(TriggeredStretchTest, WithTheBurstOnItStartsAtTheRightChannelsBurstNotAtTheTone) {
  // As a fast sweep with the trigger: 0.5 s of silence, 441 frames of 2 kHz on the right from
  // phase 0, 220 quiet frames, then the sweep's tone on both channels.
  constexpr int32_t kBurstAt = 22050;
  std::vector<int16_t> data(2 * 44100, 0);
  for (int32_t i = 0; i < 441; ++i) {
    data[2 * (kBurstAt + i) + 1] =
        static_cast<int16_t>(24575 * std::sin(2 * 3.14159265358979 * 2000.0 * i / 44100));
  }
  const std::vector<int16_t> tone =
      test::StereoSine16(44100 - kBurstAt - 661, 500.0, 44100, 0.5, 0.0);
  std::copy(tone.begin(), tone.end(), data.begin() + 2 * (kBurstAt + 661));
  FrameQueue queue(64);
  FrameTap tap(queue);
  FrameHistory history(1 << 16);
  tap.Opened(output::kDefaultOutputFormat);
  WaveHeader header;
  header.data = reinterpret_cast<const unsigned char*>(data.data());
  header.bufferLength = 44100 * 4;
  tap.Submitted(header, 0, 500.0);
  history.Drain(queue);
  TriggeredStretch s;
  ASSERT_TRUE(s.Read(history, 40000, 1000, 500.0, true));
  ASSERT_TRUE(s.triggered());
  // Frame 0 is the last quiet frame before the burst: right rises, left is quiet, and the
  // tone starts 661 frames on.
  EXPECT_EQ(s.frames()[1], 0.0F);
  EXPECT_GT(s.frames()[2 * 2 + 1], 0.1F);
  EXPECT_EQ(s.frames()[2 * 600], 0.0F);
  EXPECT_NE(s.frames()[2 * 700], 0.0F);
  // Without the burst asked for, the latest crossing of the tone.
  ASSERT_TRUE(s.Read(history, 40000, 1000, 500.0, false));
  EXPECT_NEAR(s.frames()[0], 0.0F, 0.002F);
  EXPECT_NE(s.frames()[2 * 600], 0.0F);
}

TEST(TriggeredStretchTest, SilenceHasNoTriggerAndGivesTheLatestFrames) {
  FrameQueue queue(64);
  FrameTap tap(queue);
  FrameHistory history(1 << 16);
  tap.Opened(output::kDefaultOutputFormat);
  std::vector<int16_t> quiet(2 * 5000, 0);
  quiet[2 * 4999] = 1000;  // the very last frame, left
  WaveHeader header;
  header.data = reinterpret_cast<const unsigned char*>(quiet.data());
  header.bufferLength = 5000 * 4;
  tap.Submitted(header, 0, 0.0);
  history.Drain(queue);
  TriggeredStretch s;
  ASSERT_TRUE(s.Read(history, 5000, 100, 0.0, false));
  EXPECT_FALSE(s.triggered());
  // Untriggered, the stretch ends one frame before the frame heard (its last frame is 4998).
  EXPECT_EQ(s.frames()[2 * 99], 0.0F);
  TriggeredStretch none;
  FrameHistory empty(1024);
  EXPECT_FALSE(none.Read(empty, 100, 10, 0.0, false));
}

}  // namespace
}  // namespace tessimar::view
