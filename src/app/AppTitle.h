// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's title: the caption of the plain message boxes. The program entry sets it to
// the product name, the main window replaces it by its own caption once it is built.
// Kept apart from QGuiApplication::applicationDisplayName, which some platforms append to every
// window title (that would change the exact captions of the message boxes).
#include <QString>

namespace tessimar::app {

void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

}  // namespace tessimar::app
