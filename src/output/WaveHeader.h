// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One device buffer descriptor, as the wave-out headers the output run is built around: the
// device layer queues these, plays them in order and hands each back once. The bytes are frames
// in the open's format (OutputFormat.h), little-endian.
#include <cstdint>

namespace tessimar {

inline constexpr uint32_t kHeaderBeginLoop = 0x04;  // first header of a loop
inline constexpr uint32_t kHeaderEndLoop = 0x08;    // last header of a loop
inline constexpr uint32_t kLoopForever = 4294967295u;

struct WaveHeader {
  const unsigned char* data = nullptr;  // interleaved frames, left first; the device only reads
  uint32_t bufferLength = 0;            // bytes to play; whole frames
  uint32_t flags = 0;                   // kHeaderBeginLoop | kHeaderEndLoop for a looped buffer
  uint32_t loops = 1;  // repeat count of a looped buffer; kLoopForever repeats until reset
};

}  // namespace tessimar
