// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A lock-free single-producer, single-consumer queue of frame blocks: the output run's tap
// pushes, the signal view takes. The producer never waits: when the view has fallen behind and
// the queue is full, the block is dropped (and counted), never the audio. Both sides work on
// blocks in place, so neither copies nor allocates after construction.
#include <atomic>
#include <cstdint>
#include <memory>

#include "view/FrameBlock.h"

namespace tessimar::view {

class FrameQueue {
 public:
  // capacityBlocks is rounded up to a power of two, at least 2.
  explicit FrameQueue(int32_t capacityBlocks);
  FrameQueue(const FrameQueue&) = delete;
  FrameQueue& operator=(const FrameQueue&) = delete;

  // Producer: the free block to fill, or nullptr when the queue is full (the caller then
  // drops what it would have written and calls Dropped). Publish makes it visible.
  FrameBlock* BeginPush();
  void Publish();
  void Dropped() { dropped_.fetch_add(1, std::memory_order_relaxed); }

  // Consumer: the oldest block, or nullptr when empty; Pop releases it to the producer.
  const FrameBlock* Front() const;
  void Pop();

  int32_t capacity() const { return static_cast<int32_t>(mask_ + 1); }
  int64_t droppedBlocks() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  uint64_t mask_ = 0;
  std::unique_ptr<FrameBlock[]> blocks_;
  // Free-running counts; each index is written by one side only. Apart on their own cache
  // lines so the two sides do not share one.
  alignas(64) std::atomic<uint64_t> head_{0};  // blocks published (producer)
  alignas(64) std::atomic<uint64_t> tail_{0};  // blocks taken (consumer)
  alignas(64) std::atomic<int64_t> dropped_{0};
};

}  // namespace tessimar::view
