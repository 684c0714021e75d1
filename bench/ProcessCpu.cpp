// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProcessCpu.h"

#include <dirent.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdlib>
#include <fstream>

namespace tessimar::bench {

double CpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// Gives an empty map when the task folder can't be opened, so AddSpent then has nothing to add.
ThreadTimes ThreadSeconds() {
  ThreadTimes times;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return times;
  while (const dirent* entry = readdir(dir)) {
    const int tid = std::atoi(entry->d_name);
    // The entries "." and ".." turn into 0 here and are skipped.
    if (tid <= 0) continue;
    std::string name;
    std::getline(std::ifstream("/proc/self/task/" + std::string(entry->d_name) + "/comm"), name);
    timespec t{};
    // Shifted as unsigned, then cast back to a negative id: tid 1000 gives -1001 * 8 = -8008, and
    // with 6 set, -8002.
    const auto clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6);
    // A thread that ended since the folder was read fails here and is left out.
    if (clock_gettime(clock, &t) == 0) {
      times[name] += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }
  }
  closedir(dir);
  return times;
}

void AddSpent(const ThreadTimes& before, const ThreadTimes& after, ThreadTimes& into) {
  for (const auto& [name, seconds] : after) {
    const auto b = before.find(name);
    // A name absent from before counts from zero.
    into[name] += seconds - (b == before.end() ? 0.0 : b->second);
  }
}

}  // namespace tessimar::bench
