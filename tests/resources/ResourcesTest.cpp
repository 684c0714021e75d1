// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures compiled into tessimar_resources, read back through the accessors the window uses:
// lamp glyphs of the right size on a transparent ground, dark and bright, and every icon size.
#include <QColor>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include "Resources.h"

namespace tessimar {
namespace {

// Mean colour of the opaque pixels inside a centred square of side `side`.
QColor MeanOpaque(const QImage& image, int side) {
  // The square must fit inside the image, or the coordinates turn negative. For a 15-pixel glyph
  // and side 9 the start is (15 - 9) / 2 = 3, covering pixels 3 to 11.
  const int x0 = (image.width() - side) / 2;
  const int y0 = (image.height() - side) / 2;
  double r = 0, g = 0, b = 0;
  int n = 0;
  for (int y = y0; y < y0 + side; ++y) {
    for (int x = x0; x < x0 + side; ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() < 255) continue;
      r += c.red();
      g += c.green();
      b += c.blue();
      ++n;
    }
  }
  // With no opaque pixel there is no mean: the invalid colour avoids dividing by zero, and callers
  // can test for it with isValid.
  if (n == 0) return QColor();
  return QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n));
}

TEST(Resources, LampGlyphsAreRoundGreenLampsOnATransparentGround) {
  const QImage off = resources::LedOffGlyph().toImage();
  const QImage on = resources::LedOnGlyph().toImage();
  for (const QImage* glyph : {&off, &on}) {
    ASSERT_FALSE(glyph->isNull());
    EXPECT_EQ(glyph->size(), QSize(15, 15));
    EXPECT_TRUE(glyph->hasAlphaChannel());
    for (QPoint corner : {QPoint(0, 0), QPoint(14, 0), QPoint(0, 14), QPoint(14, 14)}) {
      EXPECT_EQ(glyph->pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
    }
    // Round: the middle of each edge is lit, the corners are not.
    for (QPoint edge : {QPoint(7, 1), QPoint(1, 7), QPoint(13, 7), QPoint(7, 13)}) {
      EXPECT_GT(glyph->pixelColor(edge).alpha(), 128) << edge.x() << "," << edge.y();
    }
    // The corners of this square lie about 5.7 pixels from the centre at (7, 7), closer than the
    // edge points checked above, which are 6 away. A round lamp therefore fills it.
    const QColor body = MeanOpaque(*glyph, 9);
    ASSERT_TRUE(body.isValid());
    EXPECT_GT(body.green(), body.red() + 30);
    EXPECT_GT(body.green(), body.blue() + 30);
  }
  // Idle dark, running bright.
  EXPECT_LT(MeanOpaque(off, 9).green(), 140);
  // The gap between 140 and 200 makes the test fail if the two glyphs are swapped or are the same
  // picture.
  EXPECT_GT(MeanOpaque(on, 9).green(), 200);
}

TEST(Resources, ProgramIconHasEverySizeWithATraceOnADarkScreen) {
  const QIcon icon = resources::ProgramIcon();
  ASSERT_FALSE(icon.isNull());
  const QList<QSize> sizes = icon.availableSizes();
  for (int side : {16, 32, 48, 256}) {
    // QIcon can scale a larger picture down on request, so the pixmap below would not by itself
    // prove that this size is present.
    EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
    const QImage image = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(side, side));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << side;
    int trace = 0;
    int screen = 0;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.alpha() < 255) continue;
        // A bright green pixel such as (40, 220, 90) counts as trace and a dark greenish one such
        // as (10, 30, 20) as screen. The green limits, above 180 and below 60, keep a pixel from
        // counting as both.
        if (c.green() > 180 && c.red() < 140) ++trace;
        if (c.green() < 60 && c.red() < 30 && c.green() > c.red()) ++screen;
      }
    }
    // The limits grow with the area, in whole-number division: at side 16, 256 / 60 gives 4, so at
    // least 5 trace pixels are needed, and 256 / 8 asks for at least 33 screen pixels.
    EXPECT_GT(trace, side * side / 60) << side;
    EXPECT_GT(screen, side * side / 8) << side;
  }
}

TEST(Resources, ScalableIconIsASquareSvg) {
  QFile svg(QStringLiteral(TESSIMAR_ICON_SVG));
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&svg);
  ASSERT_TRUE(xml.readNextStartElement());
  EXPECT_EQ(xml.name(), QStringLiteral("svg"));
  EXPECT_EQ(xml.attributes().value(QStringLiteral("viewBox")), QStringLiteral("0 0 256 256"));
  while (!xml.atEnd()) xml.readNext();
  // The reader finds malformed XML only when it gets there, so the file is read to its end first.
  // The loop also ends at an error, which this line then reports.
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
}

}  // namespace
}  // namespace tessimar
