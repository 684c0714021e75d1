// SPDX-License-Identifier: GPL-3.0-or-later
// SampleRing, the recording's lock-free ring: a writer thread and a reader thread in pieces of
// uneven sizes give back the written frames in order, whole, and once; frames that find the
// ring full are counted lost and never overwrite what waits to be read.
#include "audio/SampleRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace tessimar::audio {
namespace {

// Frame i carries i in its first channel and -i in its second.
void FillFrames(std::vector<float>& out, int64_t first, int64_t frames) {
  out.resize(static_cast<std::size_t>(frames * 2));
  for (int64_t i = 0; i < frames; ++i) {
    out[static_cast<std::size_t>(2 * i)] = static_cast<float>(first + i);
    out[static_cast<std::size_t>(2 * i + 1)] = -static_cast<float>(first + i);
  }
}

TEST(SampleRing, ThreadsInUnevenPiecesGiveTheFramesInOrderWholeAndOnce) {
  SampleRing ring;
  ASSERT_TRUE(ring.Reset(1000, 2));
  constexpr int64_t kFrames = 2'000'000;  // whole numbers, exact in float up to 2^24
  std::atomic<bool> done{false};
  std::thread writer([&] {
    std::mt19937 rng(1);
    std::uniform_int_distribution<int64_t> size(1, 300);
    std::vector<float> piece;
    for (int64_t at = 0; at < kFrames;) {
      const int64_t n = std::min(size(rng), kFrames - at);
      FillFrames(piece, at, n);
      ring.Write(piece.data(), n);  // what does not fit is lost, as a device's would be
      at += n;
      if (n % 7 == 0) std::this_thread::yield();
    }
    done.store(true);
  });
  std::mt19937 rng(2);
  std::uniform_int_distribution<int64_t> size(1, 700);
  std::vector<float> got(700 * 2);
  int64_t read = 0;
  int64_t expected = 0;  // the frame that follows the last one read
  int64_t skipped = 0;   // frames never read: must be the ones counted lost
  bool whole = true;
  for (;;) {
    const bool last = done.load();
    const int64_t n = ring.Read(got.data(), size(rng));
    for (int64_t i = 0; i < n && whole; ++i) {
      const float left = got[static_cast<std::size_t>(2 * i)];
      const float right = got[static_cast<std::size_t>(2 * i + 1)];
      whole = right == -left && left >= static_cast<float>(expected);
      skipped += static_cast<int64_t>(left) - expected;
      expected = static_cast<int64_t>(left) + 1;
    }
    read += n;
    if (n == 0 && last) break;
  }
  writer.join();
  skipped += kFrames - expected;
  EXPECT_TRUE(whole) << "a frame torn or out of order after frame " << expected - 1;
  EXPECT_EQ(read, ring.written());
  EXPECT_EQ(skipped, ring.lost());
  EXPECT_EQ(ring.written() + ring.lost(), kFrames);
  EXPECT_GT(ring.written(), kFrames / 10) << "the reader hardly ever saw anything";
}

TEST(SampleRing, AFullRingDropsTheNewFramesAndKeepsTheOld) {
  SampleRing ring;
  ASSERT_TRUE(ring.Reset(100, 2));
  std::vector<float> piece;
  FillFrames(piece, 0, 70);
  ring.Write(piece.data(), 70);
  FillFrames(piece, 70, 70);
  ring.Write(piece.data(), 70);  // 30 fit
  ring.WriteSilence(5);          // none fits: 5 more lost
  EXPECT_EQ(ring.written(), 100);
  EXPECT_EQ(ring.lost(), 45);
  std::vector<float> got(200 * 2);
  ASSERT_EQ(ring.Read(got.data(), 200), 100);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(got[static_cast<std::size_t>(2 * i)], i);
  // Room again, across the ring's end.
  FillFrames(piece, 500, 60);
  ring.Write(piece.data(), 60);
  ring.WriteSilence(10);  // a hole is kept as silence and counted lost
  ASSERT_EQ(ring.Read(got.data(), 200), 70);
  EXPECT_EQ(got[0], 500.0f);
  EXPECT_EQ(got[2 * 59 + 1], -559.0f);
  EXPECT_EQ(got[2 * 60], 0.0f);
  EXPECT_EQ(ring.lost(), 55);
}

}  // namespace
}  // namespace tessimar::audio
