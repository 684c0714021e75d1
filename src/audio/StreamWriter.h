// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The writer of a wave-out open: the thread that feeds the PortAudio stream from the header
// queue in chunks of a few milliseconds, hands each header back once its last frame has gone
// out of the device, and on close lets the buffered audio play, closes the stream and reports
// kClosed. It never allocates, logs or touches a file, and blocks only in the stream write
// (never longer than one chunk, since it writes no more than the stream has room for) and in
// bounded naps.
namespace tessimar::audio {

struct DeviceState;

// Runs one open's writer to its end (kClosed queued, unless abandoned); on the writer thread.
void RunStreamWriter(DeviceState& state);

}  // namespace tessimar::audio
