// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes a stream of sample bytes to a descriptor on a thread of its own, so that the next
// samples are computed while the previous ones go to the kernel.
//
// The bytes gather in a few blocks (kBlocks of kBlockBytes, allocated once). The caller fills
// the present block, either by computing its samples straight into it (Reserve, then Put with the
// same pointer: no copy) or by Put from its own memory (copied); a block holding kWriteBytes or
// more (or without room for the next reservation) is handed to the writer thread, which writes it
// with one write() at the descriptor's position, so every write but the last is of 1 MiB or more.
// With writeback on, the thread starts the disk on every 8 MiB written (sync_file_range, so that
// the final fsync has little left). Sizes from measurement: four 1 MiB writes in flight kept the
// longest export at the disk's pace, where 4 MiB writes were slower half of the time. The caller
// waits only when every block is queued and none is free. The first failed write is kept with its
// errno; later blocks are dropped, and Put and Reserve report it. The bytes go out as they are
// (the renderers write their samples little-endian).
//
// Flush() writes out what is held and waits for it; the destructor drops what is not written
// yet and joins the thread. One caller thread only.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace tessimar::wavfile {

class BlockWriter {
 public:
  static constexpr std::size_t kBlocks = 4;
  static constexpr std::size_t kWriteBytes = std::size_t{1} << 20;  // a block is handed on
  static constexpr std::size_t kBlockBytes = 2 * kWriteBytes;       // room: a reservation fits
  static constexpr int64_t kWritebackBytes = int64_t{8} << 20;

  // fd stays owned by the caller; offset is the descriptor's position now (where the first
  // block goes), for the writeback ranges. writeback: sync_file_range as the bytes go out (a
  // regular file); off for a pipe or terminal.
  BlockWriter(int fd, int64_t offset, bool writeback);
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Room for count bytes in the present block (a full one is handed on first), or nullptr when
  // that many never fit one block or a write has failed. The room begins at the block's fill so
  // far: aligned for any sample as long as every put so far was of whole 4- or 8-byte frames.
  unsigned char* Reserve(std::size_t count);
  // Appends bytes: the room from the last Reserve when bytes points there (at most the count
  // reserved), otherwise a copy. false once a write has failed.
  bool Put(const unsigned char* bytes, std::size_t count);
  // Hands on the present block and waits until every block is written. Returns 0 or the errno
  // of the first failed write.
  int Flush();
  // errno of the first failed write, else 0.
  int error() const;

 private:
  void Queue();   // hands the present block to the thread, if it holds anything
  void HandOn();  // Queue, then take a free block as the present one
  void Take();    // waits for a free block and makes it the present one
  void WriterLoop();
  bool Copy(const unsigned char* from, std::size_t count);  // count bytes into the blocks

  int fd_ = -1;
  bool writeback_ = false;
  std::unique_ptr<unsigned char[]> memory_;  // kBlocks x kBlockBytes

  // The caller's side: the present block and its fill, no lock needed.
  std::size_t present_ = 0;
  std::size_t fill_ = 0;
  unsigned char* reserved_ = nullptr;
  std::size_t reservedBytes_ = 0;
  bool holding_ = true;  // present_ is the caller's (false after Flush handed it on)

  // Shared with the writer thread, under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t queue_[kBlocks] = {};  // blocks to write, oldest first
  std::size_t queueBytes_[kBlocks] = {};
  std::size_t queued_ = 0;
  std::size_t queueHead_ = 0;
  bool free_[kBlocks] = {};
  bool writing_ = false;
  bool stopping_ = false;
  int error_ = 0;

  // The writer thread's own.
  int64_t written_ = 0;        // bytes written from the first block's offset on
  int64_t writebackFrom_ = 0;  // first of those not yet handed to writeback
  int64_t offset_ = 0;

  std::thread thread_;  // last: started when everything above is ready
};

}  // namespace tessimar::wavfile
