// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The watchdog of a wave-out open: a thread that reports kFailed when the writer has not come
// back from PortAudio for longer than the stall limit past the latency (a sound server that
// stopped answering), so the owner can close and, if the writer never returns, abandon it.
namespace tessimar::audio {

struct DeviceState;

// Runs until the state's watchdogStop is set; on the watchdog thread only.
void RunWatchdog(DeviceState& state);

}  // namespace tessimar::audio
