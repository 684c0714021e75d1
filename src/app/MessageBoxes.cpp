// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MessageBoxes.h"

#include <QMessageBox>

#include "app/AppTitle.h"
#include "synth/Captions.h"

namespace tessimar::app {

// Each box is built on the stack for the call and run with exec(), so the caller waits there until
// the user closes it. Message text first goes through DisplayText, whose QString form converts to
// UTF-8 and hands over to the string_view form; captions are passed on as given.
QString DisplayText(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return DisplayText(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString DisplayText(std::string_view text) {
  const std::string shown = ShownLineBreaks(text, "\n");
  return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

void ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), DisplayText(text), QMessageBox::Ok,
                  parent);
  box.exec();
}

void ShowWarning(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Warning, caption, DisplayText(text), QMessageBox::Ok, parent);
  box.exec();
}

bool AskQuestion(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Question, caption, DisplayText(text),
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::Yes);
  // Escape and closing the window count as No, so the comparison below is true for a press of Yes
  // alone.
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace tessimar::app
