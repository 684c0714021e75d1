// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Start/Stop button: a push button that draws its caption with a lamp glyph to the right of it
// (dark while idle, lit while output runs) and turns Page Up / Page Down, pressed while it has the
// focus, into a manual-frequency nudge request.
#include <QPixmap>
#include <QPushButton>

namespace tessimar::app {

class StartStopButton : public QPushButton {
  Q_OBJECT

 public:
  explicit StartStopButton(QWidget* parent = nullptr);

  // A null pixmap leaves the button without a glyph.
  void SetGlyph(const QPixmap& glyph);
  const QPixmap& Glyph() const { return glyph_; }

  QSize sizeHint() const override;

 signals:
  // 0: one step up (Page Up); 1: one step down (Page Down). The key is passed on unchanged.
  void NudgeRequested(int direction);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPixmap glyph_;
};

}  // namespace tessimar::app
