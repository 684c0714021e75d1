// SPDX-License-Identifier: GPL-3.0-or-later
#include "analyse/FftwPlanning.h"

namespace tessimar::analyse {
namespace {

// Built on first use, which C++ makes thread-safe, so no static initialisation order matters.
std::mutex& PlannerMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

FftwPlanning::FftwPlanning() : hold_(PlannerMutex()) {}

FftwPlanning::~FftwPlanning() = default;

}  // namespace tessimar::analyse
