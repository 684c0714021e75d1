#include "audio/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace tessimar::audio {

bool RaiseCurrentThreadPriority() {
  const int low = sched_get_priority_min(SCHED_RR);
  if (low < 0) return false;
  sched_param param{};
  param.sched_priority = std::max(low, 4);
  return pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
}

}  // namespace tessimar::audio
