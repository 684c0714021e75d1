// SPDX-License-Identifier: GPL-3.0-or-later
// What a signal view has painted after a picture: the changed strips made into a few boxes
// that cover every changed pixel, one box for a trace across the view, separate boxes for
// changes far apart (not the whole view between them), nothing for no change; and the backdrop
// copied row by row from rows like them, exactly, before and after it is drawn on.
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/ViewPicture.h"

namespace tessimar::app {
namespace {

constexpr int kColumns = 440;
constexpr int kRows = 240;

struct Case {
  const char* name;
  std::vector<std::pair<int, int>> marks;  // changed pixels (x, y)
  int rects;                               // boxes of the region
  int64_t mostPixels;                      // the region covers at most this many pixels
};

int64_t PixelsOf(const QRegion& region) {
  int64_t pixels = 0;
  for (const QRect& r : region) pixels += static_cast<int64_t>(r.width()) * r.height();
  return pixels;
}

TEST(ChangedStripsTest, AFewBoxesCoverEveryChangedPixel) {
  std::vector<std::pair<int, int>> wave;  // a trace across the view, one row a column
  for (int x = 0; x < kColumns; ++x) wave.emplace_back(x, 20 + (x * 7) % 200);
  std::vector<std::pair<int, int>> stair;  // neighbours a few rows apart: cheaper as one box
  for (int x = 64; x < 192; ++x) stair.emplace_back(x, 100 + x / 32);
  const Case cases[] = {
      {"nothing changed", {}, 0, 0},
      {"one pixel", {{5, 7}}, 1, 32},
      {"two dots far apart", {{3, 10}, {430, 230}}, 2, 64},
      {"a trace across the view", wave, 1, int64_t{kColumns} * kRows},
      {"a stair of neighbours", stair, 1, 128 * 8},
      {"the last, narrow strip",
       {{kColumns - 1, 0}, {kColumns - 1, kRows - 1}},
       1,
       int64_t{kColumns % 32} * kRows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangedStrips strips;
    strips.Start(kColumns, kRows);
    for (const auto& [x, y] : c.marks) strips.Mark(x, y);
    const QPoint offset(11, 3);
    const QRegion region = strips.Region(offset);
    for (const auto& [x, y] : c.marks) EXPECT_TRUE(region.contains(QPoint(x, y) + offset));
    if (!region.isEmpty()) {
      EXPECT_TRUE(QRect(offset, QSize(kColumns, kRows)).contains(region.boundingRect()));
    }
    EXPECT_EQ(region.rectCount(), c.rects);
    EXPECT_LE(PixelsOf(region), c.mostPixels);
  }
}

// Copies the whole of backdrop through copy into a picture of its size.
QImage CopiedWhole(BackdropCopy& copy, const QImage& backdrop) {
  QImage out(backdrop.size(), QImage::Format_RGB32);
  out.fill(0xFFFF00FF);
  copy.Copy(backdrop, reinterpret_cast<uint32_t*>(out.bits()),
            static_cast<int>(out.bytesPerLine() / 4), out.rect());
  return out;
}

TEST(BackdropCopyTest, EveryRowComesOutAsItIsAfterEachChange) {
  // A grid as the views draw it: the background, vertical lines every 40 pixels, a horizontal
  // line every 50 rows; and a stripe of six patterns taking turns, more than are remembered.
  QImage backdrop(300, 200, QImage::Format_RGB32);
  backdrop.fill(0xFF101418);
  {
    QPainter p(&backdrop);
    p.setPen(QColor(52, 60, 68));
    for (int x = 40; x < 300; x += 40) p.drawLine(x, 0, x, 199);
    for (int y = 50; y < 200; y += 50) p.drawLine(0, y, 299, y);
    for (int y = 150; y < 190; ++y) p.drawPoint(y % 6 * 7 + 3, y);
  }
  BackdropCopy copy;
  EXPECT_EQ(CopiedWhole(copy, backdrop), backdrop);
  const std::vector<int32_t>& from = copy.rowsFrom();
  EXPECT_EQ(from[1], 0);  // plain rows read from the first
  EXPECT_EQ(from[149], 0);
  EXPECT_EQ(from[50], 50);  // a grid line's row is its own
  EXPECT_EQ(from[100], 50);
  // The row the plain rows are read from is written over (a label), through bits() and
  // through a painter: every row still comes out as it now is.
  std::fill_n(reinterpret_cast<QRgb*>(backdrop.scanLine(0)), 30, 0xFFC0C8D0);
  EXPECT_EQ(CopiedWhole(copy, backdrop), backdrop);
  {
    QPainter p(&backdrop);
    p.setPen(Qt::white);
    p.drawText(QPoint(6, 14), QStringLiteral("Scope  2 ms"));
  }
  EXPECT_EQ(CopiedWhole(copy, backdrop), backdrop);
  // A part of the backdrop goes to the same place, and nothing outside it is written.
  QImage out(backdrop.size(), QImage::Format_RGB32);
  out.fill(0xFFFF00FF);
  const QRect part(35, 45, 50, 60);
  copy.Copy(backdrop, reinterpret_cast<uint32_t*>(out.bits()),
            static_cast<int>(out.bytesPerLine() / 4), part);
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      ASSERT_EQ(out.pixel(x, y), part.contains(x, y) ? backdrop.pixel(x, y) : 0xFFFF00FFU)
          << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace tessimar::app
