// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave-out writer's and watchdog's sizes, thresholds and naps, in one place. The stream
// latencies themselves (kSteppedLatency, kLoopedLatency) are part of WaveOut.h.
#include <chrono>

namespace tessimar::audio {

using Clock = std::chrono::steady_clock;

// One Pa_WriteStream call at most, about 93 ms at 44100 Hz: the writer takes the owner's
// requests between calls.
inline constexpr long kMaxWriteFrames = 4096;
// Smaller free space is left until it grows (5.8 ms), unless the whole buffer is that small.
inline constexpr long kMinWriteFrames = 256;
// A stream whose free space has not moved for kStallLimit while audio is buffered has stopped
// playing: a dead or frozen sound server, a suspended sink, a removed device. A shorter
// stand-still of what has played, from output::kStandStillGapMicros up, is a gap, counted with
// its length. The watchdog uses kStallLimit past the latency for a writer that has not come
// back from PortAudio.
inline constexpr auto kStallLimit = std::chrono::milliseconds(1000);
// Before its first move a stream may legitimately hold still for as long as the sound server's
// own buffer: an idle PulseAudio null sink plays out 2 s it already holds before a new stream's
// first frame (measured through the pulse ALSA plugin: 0.45 to 2.0 s of unmoved write space).
inline constexpr auto kStartHoldLimit = std::chrono::milliseconds(3000);
// How long audio below the device's start amount may wait for more before silence follows it.
inline constexpr auto kStartNudge = std::chrono::milliseconds(20);
// With nothing left to write, a stream that has played and whose free space then holds still
// for this long past its latency has played out what it had: through the pulse ALSA plugin on
// PipeWire the free space ends 706 frames short of the empty buffer's and never comes back.
// Close also waits no longer than this for buffered audio to play before stopping anyway.
inline constexpr auto kPlayOutGrace = std::chrono::milliseconds(200);

// The writer's naps when there is nothing to write: short while done reports or a close are
// pending, half the latency (within these bounds) while the buffer is full, idle otherwise.
inline constexpr auto kShortNap = std::chrono::milliseconds(2);
inline constexpr auto kLongestNap = std::chrono::milliseconds(100);
inline constexpr auto kIdleNap = std::chrono::milliseconds(20);
// How often the watchdog looks at the writer's heartbeat.
inline constexpr auto kWatchdogPoll = std::chrono::milliseconds(500);

}  // namespace tessimar::audio
