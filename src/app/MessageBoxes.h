// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The kinds of box the window shows: a plain message (the application's title as caption, no
// icon), a warning with its own caption, the "Warning" box of device errors, each with one OK
// button, and a question with Yes and No. Every box is modal and returns when it is closed.
#include <QString>
#include <string_view>

class QWidget;

namespace tessimar::app {

// A message text for the screen: "\r\n" and a lone "\r" become line breaks.
QString DisplayText(std::string_view text);
QString DisplayText(const QString& text);

void ShowMessage(QWidget* parent, const QString& text);
void ShowWarning(QWidget* parent, const QString& caption, const QString& text);
// True when the user answers Yes (the default button); No, or closing the box, is false.
bool AskQuestion(QWidget* parent, const QString& caption, const QString& text);

inline const QString kWarningCaption = QStringLiteral("Warning");

}  // namespace tessimar::app
