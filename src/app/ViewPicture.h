// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the signal window's views put their pixels on screen. Each keeps a backdrop (grid and
// labels, RGB32) and its traces, works out at each picture which parts changed, and has only
// those painted, writing the backdrop and the traces there itself. Nothing here goes through
// the raster engine's thread pool, which it hands large fills and blits to: waking its threads
// 30 times a second costs more than the copying itself.
#include <QImage>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "view/ColumnTrace.h"

class QPainter;
class QPaintDevice;

namespace tessimar::app {

// Fills every pixel of image (RGB32) with colour, by hand.
void FillPicture(QImage& image, QRgb colour);
// Copies a view's backdrop (RGB32) into its pixels, each row read from the first row of the
// backdrop exactly like it. Most rows are the background and the vertical grid lines alone: the
// one row they are read from stays in the cache, where the whole box would come from memory at
// every picture, the backdrop having left the cache since the last. The rows are matched again
// whenever the backdrop has changed (QImage::cacheKey moves with any writing into it).
class BackdropCopy {
 public:
  // Copies the part of rect inside backdrop to the same place at pixels (stride pixels a row).
  void Copy(const QImage& backdrop, uint32_t* pixels, int stride, const QRect& rect);
  // The row each row of the backdrop last copied is read from.
  const std::vector<int32_t>& rowsFrom() const { return from_; }

 private:
  void Match(const QImage& backdrop);
  static constexpr int kKinds = 4;  // rows of their own a row is compared with
  qint64 key_ = 0;
  std::vector<int32_t> from_;
};

// Where a view's paint event writes its pixels. Straight into the device Qt redirects the paint
// event to (the window's backing store), when the view is not painted through a painter and that
// device is one the view can write itself: a 32-bit image at one device pixel per pixel (the
// raster backing store on X and on the offscreen platform). That saves copying a picture of the
// view's own into it at every picture, and setting up a painter (its font, palette and state),
// which cost more than drawing the traces. Otherwise (a render or grab through a painter, an
// image of another format, a scaled screen) the pixels go into own, a picture of the view's
// size, painted where the event asks when done. Either way the view writes every pixel of the
// event's region and none outside it (others may still be on their way to the screen), so no
// picture depends on what an earlier one left there.
class PaintTarget {
 public:
  // device: what the view's paint event is redirected to, the view's top left pixel at at;
  // nullptr when the view is painted through a painter, as a render or grab does (see
  // ViewWidget::Target).
  PaintTarget(QPaintDevice* device, QPoint at, QImage& own, QSize size);
  uint32_t* pixels() const { return pixels_; }  // the view's top left pixel
  int stride() const { return stride_; }        // pixels a row
  // Paints own's part of region on view, where own took the pixels.
  void Finish(QWidget& view, const QRegion& region) const;

 private:
  QImage* own_ = nullptr;
  uint32_t* pixels_ = nullptr;
  int stride_ = 0;
};

// A signal view's widget, which asks Qt where its paint event paints: QWidget::redirected and
// QWidget::sharedPainter are the widget's own to ask.
class ViewWidget : public QWidget {
 protected:
  using QWidget::QWidget;
  // Where this paint event writes: the backing store Qt redirects it to, unless the view is
  // painted through a painter (a render or grab); own is the picture of the view's own.
  PaintTarget Target(QImage& own) const;
};

// The rectangle r as a trace's clip box.
inline view::ColumnTrace::Box BoxOf(const QRect& r) {
  return {r.left(), r.top(), r.right(), r.bottom()};
}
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
  // The changed strips, moved by offset, as a few boxes around runs of neighbouring strips: the
  // fewest pixels and boxes to paint, a box weighing as kRectPixels pixels.
  QRegion Region(QPoint offset = {}) const;
  static constexpr int64_t kRectPixels = 4096;

 private:
  // The cheapest cover of the strips before one: its cost, and the first strip and the rows of
  // its last box (first -1: the strip itself is unchanged, the cover is the one before it).
  struct Choice {
    int64_t cost = 0;
    int first = -1;
    int top = 0;
    int bottom = -1;
  };
  std::vector<view::ColumnTrace::Span> strips_;
  mutable std::vector<Choice> best_;
  int columns_ = 0;
  int height_ = 0;
};

// Paints the parts region covers of picture at the painter's origin, in bands small enough
// for the painter to copy them on its own thread.
void PaintPicture(QPainter& painter, const QImage& picture, const QRegion& region);

}  // namespace tessimar::app
