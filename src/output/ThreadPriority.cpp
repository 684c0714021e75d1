// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace tessimar::output {

bool RaiseCurrentThreadPriority() {
  const int low = sched_get_priority_min(SCHED_RR);
  if (low < 0) return false;
  sched_param param{};
  param.sched_priority = std::max(low, 4);
  return pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
}

void ResetCurrentThreadPriority() {
  sched_param param{};
  param.sched_priority = 0;
  // Lowering one's own priority is always allowed; a failure leaves the thread as it was.
  static_cast<void>(pthread_setschedparam(pthread_self(), SCHED_OTHER, &param));
}

}  // namespace tessimar::output
