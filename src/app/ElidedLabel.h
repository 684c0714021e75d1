// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A one-line label for the status line that never pushes its neighbours or the window's edge:
// it may be given less room than its text needs, and then paints the text shortened in the
// middle ("Playing on Built-in Au…4.1 kHz 16-bit"), so the beginning that says what it is and
// the end with the format stay in sight. text() is always the whole text, and so is the tooltip.
#include <QLabel>
#include <QString>

namespace tessimar::app {

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  // QLabel's setText, with the whole text as the tooltip.
  void setText(const QString& text);
  // The text as painted at the present width.
  QString shownText() const;

  // As narrow as a few characters; the size hint stays the whole text's.
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tessimar::app
