// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppTitle.h"

namespace tessimar::app {

namespace {
// Built on the first call, whichever function makes it, and empty until a title is set.
QString& Title() {
  static QString title;
  return title;
}
}  // namespace

void SetApplicationTitle(const QString& title) { Title() = title; }
QString ApplicationTitle() { return Title(); }

}  // namespace tessimar::app
