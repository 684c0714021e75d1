#include "app/ViewPicture.h"

#include <QPainter>
#include <algorithm>

namespace tessimar::app {
namespace {

// Pixels a blit may cover and still be done on the painter's own thread.
constexpr int kBandPixels = 32 * 1024;

}  // namespace

void FillPicture(QImage& image, QRgb colour) {
  std::fill_n(reinterpret_cast<QRgb*>(image.bits()), image.sizeInBytes() / 4, colour);
}

void CopyRows(const QImage& from, QImage& to, int top, int count) {
  const int first = std::clamp(top, 0, to.height());
  const int last = std::clamp(top + count, first, to.height());
  if (last == first || from.size() != to.size()) return;
  const auto line = static_cast<std::size_t>(to.bytesPerLine());
  std::copy_n(from.constScanLine(first), line * static_cast<std::size_t>(last - first),
              to.scanLine(first));
}

void ChangedStrips::Start(int columns, int height) {
  columns_ = std::max(columns, 0);
  height_ = std::max(height, 0);
  strips_.assign(static_cast<std::size_t>((columns_ + kStripColumns - 1) / kStripColumns),
                 view::ColumnTrace::Span{height_, -1});
}

void ChangedStrips::AddTrace(const view::ColumnTrace& trace) {
  const std::vector<view::ColumnTrace::Span>& spans = trace.spans();
  const int columns = std::min(columns_, static_cast<int>(spans.size()));
  for (int x = 0; x < columns; ++x) {
    const view::ColumnTrace::Span& c = spans[static_cast<std::size_t>(x)];
    view::ColumnTrace::Span& s = strips_[static_cast<std::size_t>(x / kStripColumns)];
    s.top = std::min(s.top, std::max(c.top, 0));
    s.bottom = std::max(s.bottom, std::min(c.bottom, height_ - 1));
  }
}

QRegion ChangedStrips::Region(QPoint offset) const {
  QRegion region;
  const int strips = static_cast<int>(strips_.size());
  for (int k = 0; k < strips;) {
    const view::ColumnTrace::Span s = strips_[static_cast<std::size_t>(k)];
    int end = k + 1;
    while (end < strips && strips_[static_cast<std::size_t>(end)] == s) ++end;
    if (s.top <= s.bottom) {
      const int x0 = k * kStripColumns;
      const int x1 = std::min(columns_, end * kStripColumns);
      region += QRect(offset.x() + x0, offset.y() + s.top, x1 - x0, s.bottom - s.top + 1);
    }
    k = end;
  }
  return region;
}

void PaintPicture(QPainter& painter, const QImage& picture, const QRegion& region) {
  for (const QRect& part : region) {
    const QRect r = part & picture.rect();
    if (r.isEmpty()) continue;
    const int rows = std::max(1, kBandPixels / r.width());
    for (int y = r.top(); y <= r.bottom(); y += rows) {
      const QRect band(r.left(), y, r.width(), std::min(rows, r.bottom() + 1 - y));
      painter.drawImage(band.topLeft(), picture, band);
    }
  }
}

}  // namespace tessimar::app
