// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StartStopButton.h"

#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace tessimar::app {

namespace {
// Draws a push button in two steps: the style paints the bevel, then the caption and the glyph are
// placed by hand as one centred block. The size hint reserves the same glyph width and gap that
// painting uses, so the two must change together. Key presses become nudge requests before the
// base class handles them.
constexpr int kGlyphGap = 4;  // px between the caption's last blank and the glyph
}

StartStopButton::StartStopButton(QWidget* parent) : QPushButton(parent) {}

void StartStopButton::SetGlyph(const QPixmap& glyph) {
  glyph_ = glyph;
  update();
}

QSize StartStopButton::sizeHint() const {
  QSize hint = QPushButton::sizeHint();
  if (!glyph_.isNull()) {
    hint.rwidth() += glyph_.width() + kGlyphGap;
    hint.setHeight(std::max(hint.height(), glyph_.height() + 8));
  }
  return hint;
}

void StartStopButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString caption = option.text;
  // Emptied so that the style gets neither text nor icon to draw; the caption is painted further
  // down from the copy.
  option.text.clear();
  option.icon = QIcon();
  painter.drawControl(QStyle::CE_PushButtonBevel, option);

  // Caption (trailing blanks included) and glyph are centred together as one block.
  const QFontMetrics metrics(font());
  // Mnemonic markers take no width on screen, so "&Start" is measured as "Start".
  QString shown = caption;
  shown.remove(QLatin1Char('&'));
  const int textWidth = metrics.horizontalAdvance(shown);
  const int glyphWidth = glyph_.isNull() ? 0 : glyph_.width() + kGlyphGap;
  const QRect content = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  // With 120 px of content, 60 px of text and a 16 px glyph plus its gap, the block starts (120 -
  // 60 - 20) / 2 = 20 px in.
  const int left = content.left() + (content.width() - textWidth - glyphWidth) / 2;
  const QRect textRect(left, content.top(), textWidth, content.height());
  painter.drawItemText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, palette(),
                       isEnabled(), caption, QPalette::ButtonText);
  if (!glyph_.isNull()) {
    const int x = textRect.right() + 1 + kGlyphGap;
    const int y = content.top() + (content.height() - glyph_.height()) / 2;
    painter.drawPixmap(x, y, glyph_);
  }
  if (option.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(option);
    focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

void StartStopButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_PageUp) {
    emit NudgeRequested(0);
  } else if (event->key() == Qt::Key_PageDown) {
    emit NudgeRequested(1);
  }
  QPushButton::keyPressEvent(event);
}

}  // namespace tessimar::app
