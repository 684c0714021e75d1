// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The default format's figures (16-bit, two channels, 44100 frames per second), the tone tables'
// size and the 30-bit phase: the terms every signal's lengths are defined in; other formats
// scale them by their rate (SignalFormat.h, ScaledFrames).
#include <cstdint>

namespace tessimar {

inline constexpr int32_t kSampleRate = 44100;                             // frames per second
inline constexpr int32_t kChannels = 2;                                   // left first, interleaved
inline constexpr int32_t kBytesPerFrame = 4;                              // block align
inline constexpr int32_t kBytesPerSecond = kSampleRate * kBytesPerFrame;  // 176400
inline constexpr int32_t kBufferValues = 114660;             // 16-bit values in one sample buffer
inline constexpr int32_t kBufferFrames = kBufferValues / 2;  // 57330 frames, 1.3 s
// Values allocated for each sample buffer: the sweeps use kBufferValues of them, the longest
// test-signal block (eight tone bursts of 6.5 cycles at 20 Hz, each with 1 s of silence) all.
inline constexpr int32_t kBlockCapacityValues = 8 * 2 * (14333 + kSampleRate);
inline constexpr int32_t kToneTableSize = 32768;  // entries of one tone-table cycle

// 30-bit phase accumulator: 2^30 units are one cycle.
inline constexpr uint32_t kPhaseMask = 0x3FFFFFFF;
inline constexpr uint32_t kQuarterCycle = 0x10000000;
inline constexpr int32_t kPhaseUnitsPerDegree = 2982616;  // (2^30 - 1) div 360

}  // namespace tessimar
