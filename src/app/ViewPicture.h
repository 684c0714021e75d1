#pragma once
// How the signal window's views put their pixels on screen: each keeps its picture in a QImage
// of its own size (RGB32) and paints only the parts that changed. Both steps here keep clear
// of the raster engine's thread pool, which it hands large fills and blits to: waking its
// threads 30 times a second costs more than the copying itself.
#include <QImage>
#include <QRegion>
#include <algorithm>
#include <vector>

#include "view/ColumnTrace.h"

class QPainter;

namespace tessimar::app {

// Fills every pixel of image (RGB32) with colour, by hand.
void FillPicture(QImage& image, QRgb colour);
// Copies rows [top, top + count) of from into to (the same size and format).
void CopyRows(const QImage& from, QImage& to, int top, int count);
// What a picture changed, as strips of kStripColumns columns, each from the highest row to the
// lowest changed there: what a new trace changes is what the old one and the new one cover, and
// painting only that keeps the copying to the screen small. The rows are gathered per strip and
// made into a region once: uniting a region with each trace's rectangles in turn cost more than
// the pictures' drawing.
constexpr int kStripColumns = 32;
class ChangedStrips {
 public:
  // Nothing changed yet, in a picture of columns columns and height rows.
  void Start(int columns, int height);
  // Row y (clipped to the picture) of column x changed.
  void Mark(int x, int y) {
    view::ColumnTrace::Span& s = strips_[static_cast<std::size_t>(x / kStripColumns)];
    s.top = std::min(s.top, y);
    s.bottom = std::max(s.bottom, y);
  }
  // What drawing after where before was drawn changed: both traces' rows in the columns where
  // they differ (the rest of the picture comes out as it was).
  void AddChanges(const view::ColumnTrace& before, const view::ColumnTrace& after);
  // The changed strips, moved by offset: their bounding box where they fill most of it, else
  // neighbouring strips of the same rows as one rectangle each.
  QRegion Region(QPoint offset = {}) const;

 private:
  std::vector<view::ColumnTrace::Span> strips_;
  int columns_ = 0;
  int height_ = 0;
};

// Paints the parts region covers of picture at the painter's origin, in bands small enough
// for the painter to copy them on its own thread.
void PaintPicture(QPainter& painter, const QImage& picture, const QRegion& region);

}  // namespace tessimar::app
