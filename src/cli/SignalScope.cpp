// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SignalScope.h"

namespace tessimar::cli {

SignalScope::SignalScope(void (*handler)(int)) {
  struct sigaction sa {};
  // The zeroed sa_flags leave out SA_RESTART, so a blocking read can return early with EINTR.
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, &oldInt_);
  ::sigaction(SIGTERM, &sa, &oldTerm_);
}

// Nested scopes must end in reverse order to restore the first handlers.
SignalScope::~SignalScope() {
  ::sigaction(SIGINT, &oldInt_, nullptr);
  ::sigaction(SIGTERM, &oldTerm_, nullptr);
}

}  // namespace tessimar::cli
