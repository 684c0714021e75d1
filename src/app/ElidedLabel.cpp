// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace tessimar::app {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void ElidedLabel::setText(const QString& text) {
  QLabel::setText(text);
  setToolTip(text);
}

QString ElidedLabel::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const {
  QSize size = QLabel::minimumSizeHint();
  // Room for "ab…yz": what is left of a text squeezed as far as it goes still shows its ends.
  const int narrow = fontMetrics().horizontalAdvance(QStringLiteral("ab\u2026yz")) +
                     contentsMargins().left() + contentsMargins().right() + 2 * margin();
  size.setWidth(std::min(size.width(), narrow));
  return size;
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
  if (fontMetrics().horizontalAdvance(text()) <= contentsRect().width()) {
    QLabel::paintEvent(event);  // it fits: QLabel paints it as it would anyway
    return;
  }
  QPainter painter(this);
  drawFrame(&painter);
  const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()),
                        palette(), isEnabled(), shownText(), foregroundRole());
}

}  // namespace tessimar::app
