// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A single-writer single-reader ring of interleaved float frames for a recording: the sound
// back end's callback writes, any one reader thread reads. Lock-free and wait-free on both
// sides; the storage is made once (Reset) and never reallocated while a stream writes.
// Frames that find the ring full are dropped and counted (lost()): a reader that falls behind
// by more than the ring's length loses sound, never blocks the device.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

namespace tessimar::audio {

class SampleRing {
 public:
  // Makes room for capacityFrames frames of channels samples and empties the ring. Only while
  // no writer and no reader runs. false when the memory cannot be had.
  bool Reset(int64_t capacityFrames, int32_t channels) {
    data_.reset();
    capacity_ = 0;
    channels_ = channels;
    head_.store(0, std::memory_order_relaxed);
    tail_.store(0, std::memory_order_relaxed);
    written_.store(0, std::memory_order_relaxed);
    lost_.store(0, std::memory_order_relaxed);
    if (capacityFrames <= 0 || channels <= 0) return false;
    data_.reset(new (std::nothrow) float[static_cast<std::size_t>(capacityFrames * channels)]);
    if (data_ == nullptr) return false;
    capacity_ = capacityFrames;
    return true;
  }

  // Writer. frames interleaved frames; those that do not fit are counted lost.
  void Write(const float* interleaved, int64_t frames) {
    const int64_t head = head_.load(std::memory_order_relaxed);
    const int64_t tail = tail_.load(std::memory_order_acquire);
    const int64_t room = capacity_ - (head - tail);
    const int64_t n = std::min(frames, room);
    Copy(head, n, [&](float* to, int64_t offset, int64_t count) {
      std::memcpy(to, interleaved + offset * channels_,
                  static_cast<std::size_t>(count * channels_) * sizeof(float));
    });
    Commit(head, n, frames);
  }
  // Writer. frames frames of silence (a hole the server reports as such), counted lost as well:
  // the recording's time line stays whole, but the take has a gap.
  void WriteSilence(int64_t frames) {
    const int64_t head = head_.load(std::memory_order_relaxed);
    const int64_t tail = tail_.load(std::memory_order_acquire);
    const int64_t n = std::min(frames, capacity_ - (head - tail));
    Copy(head, n,
         [&](float* to, int64_t, int64_t count) { std::fill(to, to + count * channels_, 0.0f); });
    Commit(head, n, frames);
    lost_.fetch_add(n, std::memory_order_relaxed);
  }
  // Writer. Samples converted on the way in: convert(to, offset, count) fills count frames
  // starting at frame offset of the source.
  template <typename Convert>
  void WriteWith(int64_t frames, Convert&& convert) {
    const int64_t head = head_.load(std::memory_order_relaxed);
    const int64_t tail = tail_.load(std::memory_order_acquire);
    const int64_t n = std::min(frames, capacity_ - (head - tail));
    Copy(head, n, convert);
    Commit(head, n, frames);
  }

  // Reader. Copies up to maxFrames of what has arrived; returns how many.
  int64_t Read(float* interleaved, int64_t maxFrames) {
    const int64_t tail = tail_.load(std::memory_order_relaxed);
    const int64_t head = head_.load(std::memory_order_acquire);
    const int64_t n = std::min(maxFrames, head - tail);
    if (n <= 0) return 0;
    const int64_t at = tail % capacity_;
    const int64_t first = std::min(n, capacity_ - at);
    const auto ch = static_cast<std::size_t>(channels_);
    std::memcpy(interleaved, data_.get() + at * channels_,
                static_cast<std::size_t>(first) * ch * sizeof(float));
    if (n > first) {
      std::memcpy(interleaved + first * channels_, data_.get(),
                  static_cast<std::size_t>(n - first) * ch * sizeof(float));
    }
    tail_.store(tail + n, std::memory_order_release);
    return n;
  }

  int64_t written() const { return written_.load(std::memory_order_relaxed); }  // kept frames
  int64_t lost() const { return lost_.load(std::memory_order_relaxed); }
  int32_t channels() const { return channels_; }

 private:
  template <typename Fill>
  void Copy(int64_t head, int64_t n, Fill&& fill) {
    if (n <= 0) return;
    const int64_t at = head % capacity_;
    const int64_t first = std::min(n, capacity_ - at);
    fill(data_.get() + at * channels_, 0, first);
    if (n > first) fill(data_.get(), first, n - first);
  }
  void Commit(int64_t head, int64_t n, int64_t frames) {
    if (n > 0) {
      head_.store(head + n, std::memory_order_release);
      written_.fetch_add(n, std::memory_order_relaxed);
    }
    if (frames > n) lost_.fetch_add(frames - n, std::memory_order_relaxed);
  }

  std::unique_ptr<float[]> data_;
  int64_t capacity_ = 0;  // frames
  int32_t channels_ = 0;
  std::atomic<int64_t> head_{0};  // frames ever written (writer)
  std::atomic<int64_t> tail_{0};  // frames ever read (reader)
  std::atomic<int64_t> written_{0};
  std::atomic<int64_t> lost_{0};
};

}  // namespace tessimar::audio
