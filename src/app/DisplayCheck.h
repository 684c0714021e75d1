// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the window can be shown at all, decided before QApplication is made (Qt aborts the
// process when its platform plugin finds no display). Only the platforms Qt will try are looked
// at: the command line's "-platform name" when given, else QT_QPA_PLATFORM (a ";"-separated
// list), else X11 or Wayland, whichever the environment names. An X display is the command
// line's "-display name" or DISPLAY; it counts when its socket accepts a connection.
#include <string>

namespace tessimar::app {

// Empty when a display can be reached (or the platform needs none, such as "offscreen");
// otherwise the one line to print before exiting with status 1, naming what is missing and
// pointing at `tessimar export` and `tessimar play`, which work without a display.
// `argc`/`argv` are main's, for Qt's own -platform and -display options.
std::string NoDisplayReason(int argc = 0, const char* const* argv = nullptr);

}  // namespace tessimar::app
