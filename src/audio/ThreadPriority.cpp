#include "audio/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace tessimar::audio {

bool RaiseCurrentThreadPriority() {
  const int low = sched_get_priority_min(SCHED_RR);
  if (low < 0) return false;
  sched_param param{};
  // 1..99 on Linux: 4 is above every ordinary thread and below the sound servers' real-time
  // threads (PulseAudio's default is 5, PipeWire's far higher).
  param.sched_priority = std::max(low, 4);
  return pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
}

}  // namespace tessimar::audio
