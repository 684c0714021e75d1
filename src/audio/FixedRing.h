// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A first-in first-out queue of fixed capacity that never allocates after construction, for
// the device layer's header queue and report queue (the writer thread must not allocate).
// Not synchronised: the user holds the lock.
#include <array>
#include <cstddef>

namespace tessimar::audio {

template <typename T, std::size_t N>
class FixedRing {
 public:
  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == N; }
  std::size_t size() const { return count_; }
  static constexpr std::size_t capacity() { return N; }

  // false (and nothing stored) when full
  bool push(const T& value) {
    if (count_ == N) return false;
    items_[(head_ + count_) % N] = value;
    ++count_;
    return true;
  }
  // The oldest item; only when !empty().
  T& front() { return items_[head_]; }
  void pop() {
    head_ = (head_ + 1) % N;
    --count_;
  }
  void clear() {
    head_ = 0;
    count_ = 0;
  }

 private:
  std::array<T, N> items_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace tessimar::audio
