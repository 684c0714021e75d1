// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's entry in the window module (tessimar-window.so), which the `tessimar` program
// loads with dlopen only when it opens the window: the command line never loads Qt.

// The one symbol the module exports; the program looks it up by this name.
#define TESSIMAR_WINDOW_ENTRY "tessimar_run_window"

extern "C" {
// Opens the window with main's arguments (Qt's own options included) and returns the exit
// status: 1 with one line on standard error when there is no display to open it on.
int tessimar_run_window(int argc, char** argv);
using TessimarRunWindow = int (*)(int argc, char** argv);
}
