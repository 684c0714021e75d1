// SPDX-License-Identifier: GPL-3.0-or-later
#include "Resources.h"

namespace tessimar::resources {

QPixmap LedOffGlyph() { return QPixmap(QString::fromLatin1(kLedOffPath)); }

QPixmap LedOnGlyph() { return QPixmap(QString::fromLatin1(kLedOnPath)); }

// A single QIcon carries four bitmaps: size 48 turns %1 into :/icons/tessimar-48.png, and Qt picks
// among them by the size drawn.
QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 256}) {
    icon.addFile(QStringLiteral(":/icons/tessimar-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace tessimar::resources
