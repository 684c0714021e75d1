// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CPU time the window cost programs read: the whole process's, and each thread's by name.
#include <map>
#include <string>

namespace tessimar::bench {

// User + system CPU seconds of the whole process so far (every thread).
double CpuSeconds();

// CPU seconds of each of the process's threads, summed by thread name: the clock of a thread
// of this process is its id's (~tid << 3 | 6, the kernel's per-thread scheduler clock), read to
// the nanosecond.
using ThreadTimes = std::map<std::string, double>;
ThreadTimes ThreadSeconds();

// Adds to into the CPU seconds each thread name used from before to after.
void AddSpent(const ThreadTimes& before, const ThreadTimes& after, ThreadTimes& into);

}  // namespace tessimar::bench
