#pragma once
// One device buffer descriptor, laid out like the wave-out header the output run was designed
// around: the device layer queues these, plays them in order and hands each back once.
#include <cstdint>

namespace tessimar {

inline constexpr uint32_t kHeaderBeginLoop = 0x04;  // first header of a loop
inline constexpr uint32_t kHeaderEndLoop = 0x08;    // last header of a loop
inline constexpr uint32_t kLoopForever = 4294967295u;

struct WaveHeader {
  int16_t* data = nullptr;    // interleaved frames, left first
  uint32_t bufferLength = 0;  // bytes to play; a multiple of 4
  uint32_t flags = 0;         // kHeaderBeginLoop | kHeaderEndLoop for a looped buffer
  uint32_t loops = 1;         // repeat count of a looped buffer; kLoopForever repeats until reset
};

}  // namespace tessimar
