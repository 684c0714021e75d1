// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// FFTW makes and destroys its double-precision plans through one planner that is not safe to
// enter from two threads at once (executing a plan is). Every such plan in the program is made
// and destroyed holding this lock,
// so the window's live meter (GUI thread) and a measurement's analysis (its own thread) can
// plan side by side.
#include <mutex>

namespace tessimar::analyse {

class FftwPlanning {
 public:
  FftwPlanning();
  ~FftwPlanning();
  FftwPlanning(const FftwPlanning&) = delete;
  FftwPlanning& operator=(const FftwPlanning&) = delete;

 private:
  std::lock_guard<std::mutex> hold_;
};

}  // namespace tessimar::analyse
