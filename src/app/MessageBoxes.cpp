#include "app/MessageBoxes.h"

#include <QMessageBox>

#include "app/AppTitle.h"

namespace tessimar::app {

QString DisplayText(const QString& text) {
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

QString DisplayText(std::string_view text) {
  return DisplayText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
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

}  // namespace tessimar::app
