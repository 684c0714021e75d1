// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the program's pictures: the two 15x15 lamp glyphs and the program icon at 16, 32, 48 and
// 256 px. The icon uses the same shapes, in the same 256-unit square, as icons/tessimar.svg, so
// the bitmaps and the scalable icon agree. Run through resources/draw-artwork.sh; the PNGs it
// writes are committed.
//
// Usage: tessimar_draw_artwork <resources folder>
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

// A round lamp on a transparent 15x15 square: a dark rim, a radial body and a small highlight.
QImage DrawLamp(const QColor& body, const QColor& light, const QColor& rim) {
  QImage image(15, 15, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient gradient(QPointF(6.0, 5.5), 7.0, QPointF(5.5, 5.0));
  gradient.setColorAt(0.0, light);
  gradient.setColorAt(1.0, body);
  p.setPen(QPen(rim, 1.0));
  p.setBrush(gradient);
  p.drawEllipse(QPointF(7.5, 7.5), 6.5, 6.5);
  return image;
}

// The icon in 256 units: scope body, dark screen, graticule, one sine cycle.
QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 256.0, size / 256.0);

  p.setPen(QPen(QColor(0x2b, 0x2f, 0x34), 6));
  p.setBrush(QColor(0x4a, 0x50, 0x58));
  p.drawRoundedRect(QRectF(12, 28, 232, 200), 28, 28);

  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x0a, 0x24, 0x12));
  p.drawRoundedRect(QRectF(36, 52, 184, 152), 14, 14);

  // Faint graticule; dropped at 16 px, where it would only smear the trace.
  if (size > 16) {
    p.setPen(QPen(QColor(0x1e, 0x5a, 0x2e), 3));
    for (int x : {82, 128, 174}) p.drawLine(QLineF(x, 56, x, 200));
    for (int y : {90, 128, 166}) p.drawLine(QLineF(40, y, 216, y));
  }

  QPainterPath sine(QPointF(44, 128));
  sine.cubicTo(QPointF(72, 40), QPointF(100, 40), QPointF(128, 128));
  sine.cubicTo(QPointF(156, 216), QPointF(184, 216), QPointF(212, 128));
  const qreal width = size <= 16 ? 20 : (size <= 32 ? 14 : 10);  // stays visible when small
  p.setPen(QPen(QColor(0x39, 0xff, 0x6a), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(sine);
  return image;
}

bool Save(const QImage& image, const QString& path) {
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  bool ok =
      Save(DrawLamp(QColor(0x0b, 0x45, 0x10), QColor(0x2a, 0x7a, 0x30), QColor(0x05, 0x24, 0x08)),
           dir.filePath(QStringLiteral("glyphs/LEDOFF.png")));
  ok = Save(DrawLamp(QColor(0x10, 0xc8, 0x20), QColor(0xd8, 0xff, 0xd0), QColor(0x06, 0x5a, 0x0e)),
            dir.filePath(QStringLiteral("glyphs/LEDON.png"))) &&
       ok;
  for (int size : {16, 32, 48, 256}) {
    ok =
        Save(DrawIcon(size), dir.filePath(QStringLiteral("icons/tessimar-%1.png").arg(size))) && ok;
  }
  return ok ? 0 : 1;
}
