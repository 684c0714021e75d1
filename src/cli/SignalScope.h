// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <csignal>

namespace tessimar::cli {

// Routes SIGINT and SIGTERM to a command's handler for a scope, and puts the handlers that were
// there before back when it ends.
class SignalScope {
 public:
  explicit SignalScope(void (*handler)(int));
  ~SignalScope();
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

}  // namespace tessimar::cli
