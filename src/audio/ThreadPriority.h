#pragma once
// Real-time scheduling for the threads that keep a paced device fed: the native back end's
// main-loop thread and the command line's refill loop. A step buffer is handed back only once
// it has been heard, so with 20 ms steps a refill has about 10 ms to arrive; a thread at the
// default priority on a machine with every core busy misses that now and then.
namespace tessimar::audio {

// Round-robin real-time priority for the calling thread, low in the range (the sound server's
// own threads, at their usual real-time priorities, stay above it). True when the system
// granted it; false (and nothing changed) where it is refused, as for a user without
// real-time rights.
bool RaiseCurrentThreadPriority();

}  // namespace tessimar::audio
