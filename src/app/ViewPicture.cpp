/*
 * Moves picture pixels in small pieces: AddTrace gathers a narrow region to repaint, PaintPicture
 * draws a region in bands, and the other two work directly on image memory.
 */
#include "app/ViewPicture.h"

#include <QPainter>
#include <algorithm>

namespace tessimar::app {
namespace {

// Pixels a blit may cover and still be done on the painter's own thread.
constexpr int kBandPixels = 32 * 1024;

}  // namespace

void FillPicture(QImage& image, QRgb colour) {
  // An RGB32 row has no padding, so the whole buffer is one run of pixels.
  std::fill_n(reinterpret_cast<QRgb*>(image.bits()), image.sizeInBytes() / 4, colour);
}

void CopyRows(const QImage& from, QImage& to, int top, int count) {
  // Rows outside the image are cut off: top -5 with count 20 copies rows 0 to 14.
  const int first = std::clamp(top, 0, to.height());
  const int last = std::clamp(top + count, first, to.height());
  if (last == first || from.size() != to.size()) return;
  const auto line = static_cast<std::size_t>(to.bytesPerLine());
  std::copy_n(from.constScanLine(first), line * static_cast<std::size_t>(last - first),
              to.scanLine(first));
}

void AddTrace(QRegion& region, const view::ColumnTrace& trace, int height) {
  const std::vector<view::ColumnTrace::Span>& spans = trace.spans();
  const auto columns = static_cast<int>(spans.size());
  for (int x0 = 0; x0 < columns; x0 += kStripColumns) {
    const int x1 = std::min(columns, x0 + kStripColumns);
    // These start values make a strip with no visible pixels fail the final test and add nothing.
    int top = height;
    int bottom = -1;
    for (int x = x0; x < x1; ++x) {
      top = std::min(top, std::max(spans[static_cast<std::size_t>(x)].top, 0));
      bottom = std::max(bottom, std::min(spans[static_cast<std::size_t>(x)].bottom, height - 1));
    }
    if (top <= bottom) region += QRect(x0, top, x1 - x0, bottom - top + 1);
  }
}

void PaintPicture(QPainter& painter, const QImage& picture, const QRegion& region) {
  for (const QRect& part : region) {
    const QRect r = part & picture.rect();
    if (r.isEmpty()) continue;
    // A part 1000 px wide and 100 high goes in bands of 32, 32, 32 and 4 rows. The max keeps the
    // step from becoming 0 on a very wide part.
    const int rows = std::max(1, kBandPixels / r.width());
    for (int y = r.top(); y <= r.bottom(); y += rows) {
      const QRect band(r.left(), y, r.width(), std::min(rows, r.bottom() + 1 - y));
      painter.drawImage(band.topLeft(), picture, band);
    }
  }
}

}  // namespace tessimar::app
