#pragma once
// How the signal window's views put their pixels on screen: each keeps its picture in a QImage
// of its own size (RGB32) and paints only the parts that changed. Both steps here keep clear
// of the raster engine's thread pool, which it hands large fills and blits to: waking its
// threads 30 times a second costs more than the copying itself.
#include <QImage>
#include <QRegion>

#include "view/ColumnTrace.h"

class QPainter;

namespace tessimar::app {

// Fills every pixel of image (RGB32) with colour, by hand.
void FillPicture(QImage& image, QRgb colour);
// Copies rows [top, top + count) of from into to (the same size and format).
void CopyRows(const QImage& from, QImage& to, int top, int count);
// Adds to region the pixels trace covers, as strips of kStripColumns columns each from the
// highest row to the lowest the trace covers there: what a new trace changes is what the old
// one and the new one cover, and painting only that keeps the copying to the screen small.
void AddTrace(QRegion& region, const view::ColumnTrace& trace, int height);
constexpr int kStripColumns = 32;

// Paints the parts region covers of picture at the painter's origin, in bands small enough
// for the painter to copy them on its own thread.
void PaintPicture(QPainter& painter, const QImage& picture, const QRegion& region);

}  // namespace tessimar::app
