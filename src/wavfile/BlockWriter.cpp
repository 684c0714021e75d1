// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavfile/BlockWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "wavfile/WriteAll.h"

namespace tessimar::wavfile {
// Lets the caller fill one block of memory while a thread writes earlier ones to the file in
// order. Reserve and Put (or Copy) fill the present block, Queue passes it to WriterLoop through a
// ring, and Take waits for a free one. mutex_ guards the ring, free_ and error_; fill_, present_
// and holding_ are used without it, so the filling calls belong to one thread. Flush has to come
// before destruction if the queued blocks are to reach the file.
BlockWriter::BlockWriter(int fd, int64_t offset, bool writeback)
    : fd_(fd),
      writeback_(writeback),
      memory_(new unsigned char[kBlocks * kBlockBytes]),
      offset_(offset) {
  for (std::size_t i = 1; i < kBlocks; ++i) free_[i] = true;  // block 0 is the present one
  thread_ = std::thread([this] { WriterLoop(); });
}

BlockWriter::~BlockWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so the writer cannot miss it between its check and its wait; a write
    // under way still finishes before join returns.
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

int BlockWriter::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

void BlockWriter::Take() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock,
                [this] { return std::find(free_, free_ + kBlocks, true) != free_ + kBlocks; });
  present_ = static_cast<std::size_t>(std::find(free_, free_ + kBlocks, true) - free_);
  free_[present_] = false;
  fill_ = 0;
  holding_ = true;
}

void BlockWriter::Queue() {
  // An empty block stays held, so HandOn does not take another.
  if (!holding_ || fill_ == 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Wraps round the ring: with 4 blocks, head 3 and 2 queued, the slot is 1.
    const std::size_t slot = (queueHead_ + queued_) % kBlocks;
    queue_[slot] = present_;
    queueBytes_[slot] = fill_;
    ++queued_;
  }
  changed_.notify_all();
  holding_ = false;
}

void BlockWriter::HandOn() {
  Queue();
  if (!holding_) Take();
}

unsigned char* BlockWriter::Reserve(std::size_t count) {
  if (count > kBlockBytes || error() != 0) return nullptr;
  // The caller needs one unbroken run, so a block with too little room left is handed on part
  // full.
  if (!holding_ || kBlockBytes - fill_ < count) HandOn();
  reserved_ = memory_.get() + present_ * kBlockBytes + fill_;
  reservedBytes_ = count;
  return reserved_;
}

bool BlockWriter::Put(const unsigned char* bytes, std::size_t count) {
  if (error() != 0) return false;
  // The bytes already lie in the block when the pointer is the last Reserve's, so only fill_
  // moves; count may be less than was reserved.
  if (bytes != nullptr && bytes == reserved_ && count <= reservedBytes_ && holding_) {
    fill_ += count;
    reserved_ = nullptr;
    if (fill_ >= kWriteBytes) HandOn();
    return true;
  }
  reserved_ = nullptr;
  return Copy(bytes, count);
}

bool BlockWriter::Copy(const unsigned char* from, std::size_t left) {
  while (left > 0) {
    if (!holding_ || fill_ == kBlockBytes) HandOn();
    const std::size_t n = std::min(left, kBlockBytes - fill_);
    std::memcpy(memory_.get() + present_ * kBlockBytes + fill_, from, n);
    fill_ += n;
    from += n;
    left -= n;
  }
  if (fill_ >= kWriteBytes) HandOn();
  return error() == 0;
}

int BlockWriter::Flush() {
  Queue();
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return queued_ == 0 && !writing_; });
  return error_;
}

void BlockWriter::WriterLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || queued_ > 0; });
    if (stopping_) return;  // what is still queued is dropped: the export is abandoned
    const std::size_t block = queue_[queueHead_];
    const std::size_t bytes = queueBytes_[queueHead_];
    // After a failure blocks are still taken off and freed, only not written, so Take and Flush do
    // not wait for ever.
    const bool failed = error_ != 0;
    writing_ = true;
    // Unlocked for the write so the caller can go on filling; this block is not marked free until
    // afterwards.
    lock.unlock();

    int err = 0;
    if (!failed) {
      err = WriteAll(fd_, memory_.get() + block * kBlockBytes, bytes);
      written_ += static_cast<int64_t>(bytes);
#ifdef __linux__
      // Advisory: errors are left to the writes and the final sync, which are checked.
      if (err == 0 && writeback_ && written_ - writebackFrom_ >= kWritebackBytes) {
        ::sync_file_range(fd_, offset_ + writebackFrom_, written_ - writebackFrom_,
                          SYNC_FILE_RANGE_WRITE);
        writebackFrom_ = written_;
      }
#endif
    }

    lock.lock();
    if (err != 0 && error_ == 0) error_ = err;
    queueHead_ = (queueHead_ + 1) % kBlocks;
    --queued_;
    free_[block] = true;
    writing_ = false;
    changed_.notify_all();
  }
}

}  // namespace tessimar::wavfile
