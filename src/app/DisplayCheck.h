#pragma once
// Whether the window can be shown at all, decided before QApplication is made (Qt aborts the
// process when its platform plugin finds no display). Only the platform Qt will pick is looked
// at: QT_QPA_PLATFORM when set (its first entry), otherwise the X11 or Wayland session the
// environment names.
#include <string>

namespace tessimar::app {

// Empty when a display can be reached (or the platform needs none, such as "offscreen");
// otherwise the one line to print before exiting with status 1, naming what is missing and
// pointing at `tessimar export` and `tessimar play`, which work without a display.
std::string NoDisplayReason();

}  // namespace tessimar::app
