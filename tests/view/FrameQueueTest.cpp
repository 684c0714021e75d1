// SPDX-License-Identifier: GPL-3.0-or-later
// The frame queue and its tap: blocks come out in order, a full queue drops (and counts) what
// does not fit without ever waiting, and a producer and a consumer on two threads see every
// block they exchange intact.
#include "view/FrameQueue.h"

#include <gtest/gtest.h>

#include <thread>

#include "ViewTestSignals.h"
#include "output/OutputFormat.h"
#include "output/WaveHeader.h"
#include "view/FrameTap.h"

namespace tessimar::view {
namespace {

// With no consumer running, capacity alone decides the outcome: pushes 0 to 3 find a slot, 4 and 5
// get null.
TEST(FrameQueueTest, BlocksComeOutInOrderAndAFullQueueDropsTheRest) {
  FrameQueue queue(3);  // rounded up to 4
  EXPECT_EQ(queue.capacity(), 4);
  int pushed = 0;
  for (int i = 0; i < 6; ++i) {
    FrameBlock* b = queue.BeginPush();
    if (b == nullptr) {
      // A failed push is counted only because the producer reports it here; the two-thread test
      // below retries instead and expects the count to stay 0.
      queue.Dropped();
      continue;
    }
    b->startFrame = i;
    queue.Publish();
    ++pushed;
  }
  EXPECT_EQ(pushed, 4);
  EXPECT_EQ(queue.droppedBlocks(), 2);
  for (int i = 0; i < 4; ++i) {
    const FrameBlock* b = queue.Front();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->startFrame, i);
    queue.Pop();
  }
  EXPECT_EQ(queue.Front(), nullptr);
  EXPECT_NE(queue.BeginPush(), nullptr);  // room again
}

TEST(FrameQueueTest, TwoThreadsExchangeEveryPublishedBlockIntact) {
  // Far fewer slots than blocks, so each slot is reused many times while both threads run.
  FrameQueue queue(8);
  constexpr int kBlocks = 20000;
  std::thread producer([&] {
    for (int i = 0; i < kBlocks; ++i) {
      FrameBlock* b = nullptr;
      while ((b = queue.BeginPush()) == nullptr) std::this_thread::yield();
      b->startFrame = i;
      b->frames = FrameBlock::kFrames;
      // Every sample carries the block's number, so a slot published half written or refilled too
      // early shows up as a mismatch in the first or last sample.
      for (int32_t k = 0; k < FrameBlock::kFrames * 2; ++k) b->samples[k] = static_cast<float>(i);
      queue.Publish();
    }
  });
  int next = 0;
  // Mismatches are gathered in a flag because a failing ASSERT inside the loop would return with
  // the producer still joinable, and destroying such a thread ends the program.
  bool intact = true;
  while (next < kBlocks) {
    const FrameBlock* b = queue.Front();
    if (b == nullptr) {
      std::this_thread::yield();
      continue;
    }
    intact = intact && b->startFrame == next && b->samples[0] == static_cast<float>(next) &&
             b->samples[FrameBlock::kFrames * 2 - 1] == static_cast<float>(next);
    // Pop hands the slot back for refilling, so b must not be read after it.
    queue.Pop();
    ++next;
  }
  producer.join();
  EXPECT_TRUE(intact);
  EXPECT_EQ(queue.droppedBlocks(), 0);
}

TEST(FrameTapTest, SplitsAHeaderIntoBlocksOfNormalizedFramesWithItsLoop) {
  FrameQueue queue(64);
  FrameTap tap(queue);
  tap.Opened(output::kDefaultOutputFormat);
  constexpr int32_t kFrames = 2500;  // two whole blocks and a part
  std::vector<int16_t> data(kFrames * 2);
  // Full-scale negative on the left and half scale on the right: divided by 32768 they give
  // exactly -1.0 and 0.5, so the checks below can compare for equality.
  for (int32_t i = 0; i < kFrames * 2; ++i)
    data[i] = static_cast<int16_t>(i % 2 == 0 ? -32768 : 16384);
  WaveHeader header;
  header.data = reinterpret_cast<const unsigned char*>(data.data());
  header.bufferLength = kFrames * 4;
  header.flags = kHeaderBeginLoop | kHeaderEndLoop;
  header.loops = kLoopForever;
  tap.Submitted(header, 100, 440.0);

  const FrameBlock* b = queue.Front();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->kind, FrameBlock::Kind::kOpened);
  EXPECT_EQ(b->sampleRate, output::kDefaultOutputFormat.sampleRate);
  queue.Pop();
  int64_t frames = 0;
  for (int i = 0; i < 3; ++i) {
    b = queue.Front();
    ASSERT_NE(b, nullptr);
    // The blocks start at 100, 1124 and 2148, holding 1024, 1024 and 452 frames, while each
    // repeats the loop of the whole header.
    EXPECT_EQ(b->startFrame, 100 + frames);
    EXPECT_EQ(b->loopStart, 100);
    EXPECT_EQ(b->loopFrames, kFrames);
    EXPECT_EQ(b->frequencyHz, 440.0);
    EXPECT_EQ(b->samples[0], -1.0F);
    EXPECT_EQ(b->samples[1], 0.5F);
    frames += b->frames;
    queue.Pop();
  }
  EXPECT_EQ(frames, kFrames);
  EXPECT_EQ(queue.Front(), nullptr);
}

}  // namespace
}  // namespace tessimar::view
