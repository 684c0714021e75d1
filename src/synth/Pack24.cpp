// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/Pack24.h"

#include <cstring>

namespace tessimar {
namespace {

// Four samples at a time as a 64-bit and a 32-bit word (the machine is little-endian,
// SampleGrid.h), the rest byte by byte; from sample i on.
void PackWords(const int32_t* values, std::size_t i, std::size_t count, unsigned char* out) {
  for (; i + 4 <= count; i += 4) {
    const auto a = static_cast<uint32_t>(values[i]) & 0xFF'FFFFu;
    const auto b = static_cast<uint32_t>(values[i + 1]) & 0xFF'FFFFu;
    const auto c = static_cast<uint32_t>(values[i + 2]) & 0xFF'FFFFu;
    const auto d = static_cast<uint32_t>(values[i + 3]) & 0xFF'FFFFu;
    const uint64_t low = a | (uint64_t{b} << 24) | (uint64_t{c} << 48);
    const uint32_t high = (c >> 16) | (d << 8);
    std::memcpy(out + 3 * i, &low, sizeof(low));
    std::memcpy(out + 3 * i + sizeof(low), &high, sizeof(high));
  }
  for (; i < count; ++i) {
    const auto v = static_cast<uint32_t>(values[i]);
    out[3 * i] = static_cast<unsigned char>(v);
    out[3 * i + 1] = static_cast<unsigned char>(v >> 8);
    out[3 * i + 2] = static_cast<unsigned char>(v >> 16);
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TESSIMAR_PACK24_SSSE3 1
using Bytes16 = unsigned char __attribute__((vector_size(16)));

bool HasSsse3() {
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  return ssse3;
}

// Four samples a turn: one byte shuffle takes their low three bytes to the front of a 16-byte
// word, stored whole; its last four bytes are the next turn's first (or the tail's), so the
// turns stop where a store would pass the end. Returns the samples done.
__attribute__((target("ssse3"))) std::size_t PackShuffled(const int32_t* values, std::size_t count,
                                                          unsigned char* out) {
  constexpr Bytes16 kFront = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15};
  std::size_t i = 0;
  for (; i + 6 <= count; i += 4) {  // 3 i + 16 <= 3 count
    Bytes16 v;
    std::memcpy(&v, values + i, sizeof(v));
    const Bytes16 packed = __builtin_shuffle(v, kFront);
    std::memcpy(out + 3 * i, &packed, sizeof(packed));
  }
  return i;
}
#endif

}  // namespace

void Pack24(const int32_t* values, std::size_t count, unsigned char* out) {
  std::size_t done = 0;
#ifdef TESSIMAR_PACK24_SSSE3
  if (HasSsse3()) done = PackShuffled(values, count, out);
#endif
  PackWords(values, done, count, out);
}

}  // namespace tessimar
