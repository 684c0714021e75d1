// SPDX-License-Identifier: GPL-3.0-or-later
// 24-bit packing (Pack24.h) against the three bytes of each sample written one by one: every
// count up to a few turns of the widest path and a long run, the grid's ends and signs, into
// memory at every alignment, and not a byte written past the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "synth/Pack24.h"

namespace tessimar {
namespace {

TEST(Pack24, EachSampleIsItsLowThreeBytesAndNothingPastTheEnd) {
  std::vector<int32_t> values(1031);
  uint32_t x = 12345;
  for (std::size_t i = 0; i < values.size(); ++i) {
    x = x * 1664525u + 1013904223u;  // every bit pattern of the grid alike
    values[i] = static_cast<int32_t>(x >> 8) - 8388608;
  }
  values[0] = -8388608;
  values[1] = 8388607;
  values[2] = -1;
  values[3] = 0;
  constexpr unsigned char kGuard = 0xA5;
  for (std::size_t count = 0; count <= values.size(); count += count < 40 ? 1 : 991) {
    for (std::size_t shift = 0; shift < 4; ++shift) {
      std::vector<unsigned char> out(3 * count + shift + 32, kGuard);
      Pack24(values.data(), count, out.data() + shift);
      for (std::size_t i = 0; i < count; ++i) {
        const auto v = static_cast<uint32_t>(values[i]);
        for (std::size_t b = 0; b < 3; ++b) {
          ASSERT_EQ(out[shift + 3 * i + b], static_cast<unsigned char>(v >> (8 * b)))
              << count << " samples, shift " << shift << ", sample " << i << " byte " << b;
        }
      }
      for (std::size_t k = 0; k < out.size(); ++k) {
        if (k < shift || k >= shift + 3 * count) {
          ASSERT_EQ(out[k], kGuard) << count << " " << k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tessimar
