// SPDX-License-Identifier: GPL-3.0-or-later
// The frame history: frames read back by their number in the open, a looped header repeating
// for every later position, a new open forgetting the old one, the frequency per frame.
#include "view/FrameHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "output/OutputFormat.h"
#include "output/WaveHeader.h"
#include "synth/SampleGrid.h"
#include "synth/SignalFormat.h"
#include "view/FrameTap.h"

namespace tessimar::view {
namespace {

// A header whose frame i holds i on the left and -i on the right (i < 32768).
struct CountingHeader {
  explicit CountingHeader(int32_t frames, bool looped = false)
      : data(static_cast<std::size_t>(frames) * 2) {
    for (int32_t i = 0; i < frames; ++i) {
      data[static_cast<std::size_t>(i) * 2] = static_cast<int16_t>(i);
      data[static_cast<std::size_t>(i) * 2 + 1] = static_cast<int16_t>(-i);
    }
    header.data = reinterpret_cast<const unsigned char*>(data.data());
    header.bufferLength = static_cast<uint32_t>(frames) * 4;
    if (looped) {
      header.flags = kHeaderBeginLoop | kHeaderEndLoop;
      header.loops = kLoopForever;
    }
  }
  std::vector<int16_t> data;
  WaveHeader header;
};

float Value(int32_t i) { return static_cast<float>(i) / 32768.0F; }

class FrameHistoryTest : public ::testing::Test {
 protected:
  FrameQueue queue_{256};
  FrameTap tap_{queue_};
  FrameHistory history_{1 << 15};
  std::vector<float> out_;
  const std::vector<float>& Read(int64_t end, int32_t count) {
    out_.assign(static_cast<std::size_t>(count) * 2, 99.0F);
    EXPECT_TRUE(history_.Read(end, count, out_.data()));
    return out_;
  }
};

TEST_F(FrameHistoryTest, StepBuffersReadBackByFrameNumberAndUnknownFramesReadAsSilence) {
  tap_.Opened(output::kDefaultOutputFormat);
  CountingHeader first(3000);
  CountingHeader second(2000);
  tap_.Submitted(first.header, 0, 100.0);
  tap_.Submitted(second.header, 3000, 200.0);
  EXPECT_EQ(history_.Drain(queue_), 5000);
  EXPECT_EQ(history_.sampleRate(), output::kDefaultOutputFormat.sampleRate);
  EXPECT_EQ(history_.framesHeld(), 5000);
  const std::vector<float>& f = Read(3010, 20);  // frames 2990 .. 3009
  EXPECT_EQ(f[0], Value(2990));
  EXPECT_EQ(f[1], -Value(2990));
  EXPECT_EQ(f[19 * 2], Value(9));                     // frame 3009 is the second header's frame 9
  const std::vector<float>& beyond = Read(5005, 10);  // 4995 .. 5004: the last five unknown
  EXPECT_EQ(beyond[4 * 2], Value(1999));
  EXPECT_EQ(beyond[5 * 2], 0.0F);
  EXPECT_EQ(beyond[9 * 2 + 1], 0.0F);
  EXPECT_EQ(history_.FrequencyAt(2999), 100.0);
  EXPECT_EQ(history_.FrequencyAt(3000), 200.0);
}

TEST_F(FrameHistoryTest, ALoopedHeaderRepeatsForEveryLaterFrame) {
  tap_.Opened(output::kDefaultOutputFormat);
  CountingHeader loop(1000, true);
  tap_.Submitted(loop.header, 0, 1000.0);
  history_.Drain(queue_);
  // Frame 123456 of the open is frame 456 of the loop (played 123 times before).
  const std::vector<float>& f = Read(123457, 2);
  EXPECT_EQ(f[0], Value(455));
  EXPECT_EQ(f[2], Value(456));
  EXPECT_EQ(history_.FrequencyAt(123456), 1000.0);
  // Across the loop's seam.
  const std::vector<float>& seam = Read(2001, 2);
  EXPECT_EQ(seam[0], Value(999));
  EXPECT_EQ(seam[2], Value(0));
}

TEST_F(FrameHistoryTest, ANewOpenForgetsTheFramesOfTheOldOne) {
  tap_.Opened(output::kDefaultOutputFormat);
  CountingHeader old(4000);
  tap_.Submitted(old.header, 0, 300.0);
  tap_.Opened(output::kDefaultOutputFormat);
  CountingHeader fresh(100);
  tap_.Submitted(fresh.header, 0, 50.0);
  history_.Drain(queue_);
  EXPECT_EQ(history_.opens(), 2);
  EXPECT_EQ(history_.framesHeld(), 100);
  const std::vector<float>& f = Read(200, 200);  // 0 .. 199: only 0 .. 99 known
  EXPECT_EQ(f[99 * 2], Value(99));
  EXPECT_EQ(f[150 * 2], 0.0F);
  EXPECT_EQ(history_.FrequencyAt(10), 50.0);
}

TEST_F(FrameHistoryTest, FramesOlderThanTheCapacityReadAsSilence) {
  tap_.Opened(output::kDefaultOutputFormat);
  std::vector<CountingHeader> headers;
  for (int i = 0; i < 5; ++i) headers.emplace_back(10000);
  for (int i = 0; i < 5; ++i)
    tap_.Submitted(headers[static_cast<std::size_t>(i)].header, i * 10000, 0.0);
  history_.Drain(queue_);  // 50000 frames into 32768
  // A stretch across the ring's seam (frames 30000 .. 39999 in slots 30000 .. 32767, 0 .. 7231).
  const std::vector<float>& seam = Read(40000, 10000);
  bool same = true;
  for (int32_t i = 0; i < 10000; ++i) {
    same = same && seam[static_cast<std::size_t>(i) * 2] == Value((30000 + i) % 10000) &&
           seam[static_cast<std::size_t>(i) * 2 + 1] == -Value((30000 + i) % 10000);
  }
  EXPECT_TRUE(same);
  const std::vector<float>& f = Read(50000 - 32768 + 1, 2);
  EXPECT_EQ(f[0], 0.0F);                  // frame 17231: gone
  EXPECT_EQ(f[2], Value(17232 % 10000));  // the oldest frame still held
}

TEST_F(FrameHistoryTest, BlocksTheQueueDroppedReadAsSilenceNotAsOlderFrames) {
  FrameQueue small(8);  // the opened block and seven of the ten a 10240-frame header needs
  FrameTap tap(small);
  FrameHistory history(4096);
  tap.Opened(output::kDefaultOutputFormat);
  CountingHeader first(4096);
  tap.Submitted(first.header, 0, 0.0);  // fills the ring with 0 .. 4095, leaves 3 blocks free
  history.Drain(small);
  CountingHeader second(10240);
  tap.Submitted(second.header, 4096, 0.0);  // blocks 0 .. 7 fit, 8 and 9 are dropped
  EXPECT_EQ(small.droppedBlocks(), 2);
  history.Drain(small);
  CountingHeader third(1024);
  tap.Submitted(third.header, 4096 + 10240, 0.0);
  history.Drain(small);
  std::vector<float> out(2 * 4096);
  ASSERT_TRUE(history.Read(4096 + 10240 + 1024, 4096, out.data()));
  // Read: frames 11264 .. 15359. The second header's blocks 8 and 9 (frames 12288 .. 14335)
  // were dropped and read 0, though the ring held frames of the first header there.
  EXPECT_EQ(out[0], Value(11264 - 4096));  // frame 11264: the second header's block 7
  EXPECT_EQ(out[2 * 1024], 0.0F);          // frame 12288: dropped
  EXPECT_EQ(out[2 * 3071 + 1], 0.0F);      // frame 14335: dropped
  EXPECT_EQ(out[2 * 3073], Value(1));      // frame 14337: the third header's frame 1
}

TEST(FrameHistoryGrowthTest, AnOpenAtAHigherRateGrowsTheRingToTheSecondsAsked) {
  FrameQueue queue(16);
  FrameTap tap(queue);
  FrameHistory history(1024);
  history.SetHeldSeconds(0.5);
  output::OutputFormat fast = output::kDefaultOutputFormat;
  fast.sampleRate = 96000;
  tap.Opened(fast);
  history.Drain(queue);
  EXPECT_EQ(history.sampleRate(), 96000);
  EXPECT_EQ(history.capacity(), 65536);      // 48000 frames rounded up
  tap.Opened(output::kDefaultOutputFormat);  // a lower rate keeps what it has
  history.Drain(queue);
  EXPECT_EQ(history.capacity(), 65536);
}

TEST(FrameHistoryEmptyTest, NothingHeldReadsFalse) {
  FrameHistory history(1024);
  std::vector<float> out(20);
  EXPECT_FALSE(history.Read(10, 10, out.data()));
  EXPECT_EQ(history.sampleRate(), 0);
}

// values (full scale +-1.0) as a run's bytes in the encoding: on the encoding's grid
// (SampleGrid.h), little-endian, 24-bit packed into three bytes, as the signal source writes them.
std::vector<unsigned char> Encoded(const std::vector<double>& values, SampleEncoding encoding) {
  std::vector<unsigned char> bytes(values.size() *
                                   static_cast<std::size_t>(BytesPerSample(encoding)));
  unsigned char* out = bytes.data();
  for (const double v : values) {
    if (encoding == SampleEncoding::kS24) {
      const auto u = static_cast<uint32_t>(Quantise<int32_t>(v * SampleGrid<int32_t>::kFullScale));
      *out++ = static_cast<unsigned char>(u);
      *out++ = static_cast<unsigned char>(u >> 8);
      *out++ = static_cast<unsigned char>(u >> 16);
    } else {
      const float f = Quantise<float>(v);
      std::memcpy(out, &f, sizeof f);
      out += sizeof f;
    }
  }
  return bytes;
}

// A run in 24-bit or float: the tap reads each encoding's frames as the source wrote them (to
// within one 24-bit step), at the open's rate.
TEST_F(FrameHistoryTest, TwentyFourBitAndFloatRunsReadBackAsTheirValues) {
  for (const SampleEncoding e : {SampleEncoding::kS24, SampleEncoding::kF32}) {
    SCOPED_TRACE(static_cast<int>(e));
    const SignalFormat format{.sampleRate = 96000, .encoding = e};
    constexpr int32_t kFrames = 1000;
    std::vector<double> values(2 * kFrames);
    for (int32_t i = 0; i < kFrames; ++i) {
      values[static_cast<std::size_t>(2 * i)] = std::sin(0.01 * i) * 0.9;
      values[static_cast<std::size_t>(2 * i + 1)] = -0.5 + i / 1000.0;
    }
    const std::vector<unsigned char> room = Encoded(values, e);
    ASSERT_EQ(room.size(), static_cast<std::size_t>(kFrames * BytesPerFrame(format)));
    WaveHeader header;
    header.data = room.data();
    header.bufferLength = static_cast<uint32_t>(room.size());
    tap_.Opened(output::OutputFormatFor(format));
    tap_.Submitted(header, 0, 1000.0);
    EXPECT_EQ(history_.Drain(queue_), kFrames);
    EXPECT_EQ(history_.sampleRate(), 96000);
    const std::vector<float>& f = Read(kFrames, kFrames);
    for (std::size_t k = 0; k < values.size(); ++k) {
      ASSERT_NEAR(f[k], values[k], 1.5 / 8388608.0) << "value " << k;
    }
  }
}

}  // namespace
}  // namespace tessimar::view
