// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private HOME and a 0700 XDG_RUNTIME_DIR for this test process, made before Qt starts so that
// every QSettings path and runtime socket lands in them and nothing touches the user's files.
#include <QString>

namespace tessimar::test {

// Makes the folders and sets HOME, XDG_CONFIG_HOME ($HOME/.config), XDG_RUNTIME_DIR and, unless
// already set, QT_QPA_PLATFORM=offscreen. Aborts the process when a folder cannot be made.
void UsePrivateHome();

// $HOME/.config, where QSettings keeps the user's native-format files.
QString ConfigHome();

// Removes the folders made by UsePrivateHome (after the QApplication is gone).
void RemovePrivateHome();

}  // namespace tessimar::test
