// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/FrameQueue.h"

#include <bit>

namespace tessimar::view {

FrameQueue::FrameQueue(int32_t capacityBlocks)
    : mask_(std::bit_ceil(static_cast<uint64_t>(capacityBlocks < 2 ? 2 : capacityBlocks)) - 1),
      blocks_(std::make_unique<FrameBlock[]>(mask_ + 1)) {}

FrameBlock* FrameQueue::BeginPush() {
  const uint64_t head = head_.load(std::memory_order_relaxed);
  // With 4 blocks mask_ is 3: head 7 and tail 3 differ by 4, which is full.
  if (head - tail_.load(std::memory_order_acquire) > mask_) return nullptr;
  return &blocks_[head & mask_];
}

void FrameQueue::Publish() {
  head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

const FrameBlock* FrameQueue::Front() const {
  const uint64_t tail = tail_.load(std::memory_order_relaxed);
  if (tail == head_.load(std::memory_order_acquire)) return nullptr;
  return &blocks_[tail & mask_];
}

void FrameQueue::Pop() {
  tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

}  // namespace tessimar::view
