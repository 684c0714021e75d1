// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Real-time scheduling for the threads that keep a paced device fed: the native back end's
// main-loop thread (it writes what the server asks for and hands back what has been heard, and
// sleeps in between) and the refills of `tessimar play` (the owner's thread). With every core busy,
// a thread at the default priority may wait 90 ms and more before it runs (measured on 16 busy
// cores); at a low real-time priority it waits under 10 ms. Not the PortAudio writer: on a device
// that takes audio as fast as it comes (the ALSA file device) it never sleeps, and at real-time
// priority it held up the rest of the program (the window's random-action test took 39 s instead of
// 14).
namespace tessimar::output {

// Round-robin real-time priority 4 for the calling thread: above every ordinary thread, below a
// sound server's own real-time threads (PulseAudio's default is 5, PipeWire's higher). True
// when the system granted it; false, with nothing changed, where it is refused (a user without
// real-time rights).
bool RaiseCurrentThreadPriority();

// The default time-sharing scheduling for the calling thread. A thread inherits its creator's
// scheduling, so the threads a device starts from a raised thread (the PortAudio writer and
// watchdog, the library-noise filter) call this first.
void ResetCurrentThreadPriority();

}  // namespace tessimar::output
