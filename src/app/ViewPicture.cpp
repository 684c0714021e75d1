// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ViewPicture.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

namespace tessimar::app {
namespace {

// Pixels a blit may cover, and rows it may span, and still be done on the painter's own thread:
// the raster engine hands a blit of 96 rows or more to its thread pool in segments of 64 rows,
// whatever their width (a 330-pixel scope in bands of 32768 pixels, 99 rows, went there at
// every picture).
constexpr int kBandPixels = 32 * 1024;
constexpr int kBandRows = 64;

}  // namespace

void FillPicture(QImage& image, QRgb colour) {
  // An RGB32 row has no padding, so the whole buffer is one run of pixels.
  std::fill_n(reinterpret_cast<QRgb*>(image.bits()), image.sizeInBytes() / 4, colour);
}

void BackdropCopy::Copy(const QImage& backdrop, uint32_t* pixels, int stride, const QRect& rect) {
  if (backdrop.cacheKey() != key_ || static_cast<int>(from_.size()) != backdrop.height()) {
    Match(backdrop);
  }
  const QRect r = rect & backdrop.rect();
  if (r.isEmpty()) return;
  const auto* source = reinterpret_cast<const uint32_t*>(backdrop.constBits());
  const auto fromStride = static_cast<std::size_t>(backdrop.bytesPerLine() / 4);
  const auto width = static_cast<std::size_t>(r.width());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const auto row = static_cast<std::size_t>(from_[static_cast<std::size_t>(y)]);
    std::copy_n(source + row * fromStride + r.left(), width,
                pixels + static_cast<std::size_t>(y) * stride + r.left());
  }
}

void BackdropCopy::Match(const QImage& backdrop) {
  key_ = backdrop.cacheKey();
  const int h = backdrop.height();
  const auto bytes = static_cast<std::size_t>(backdrop.width()) * 4;
  const auto* bits = backdrop.constBits();
  const auto line = static_cast<std::size_t>(backdrop.bytesPerLine());
  from_.resize(static_cast<std::size_t>(std::max(h, 0)));
  // The latest rows of their own, the one matched last first: a run of plain rows, broken by a
  // grid line or a label, goes back to the same row.
  int32_t kinds[kKinds] = {};
  int count = 0;
  for (int y = 0; y < h; ++y) {
    const uchar* row = bits + static_cast<std::size_t>(y) * line;
    int32_t from = y;
    for (int k = 0; k < count; ++k) {
      if (std::memcmp(bits + static_cast<std::size_t>(kinds[k]) * line, row, bytes) == 0) {
        from = kinds[k];
        std::rotate(kinds, kinds + k, kinds + k + 1);
        break;
      }
    }
    if (from == y) {
      count = std::min(count + 1, kKinds);
      std::rotate(kinds, kinds + count - 1, kinds + count);
      kinds[0] = y;
    }
    from_[static_cast<std::size_t>(y)] = from;
  }
}

PaintTarget::PaintTarget(QPaintDevice* device, QPoint at, QImage& own, QSize size) {
  if (device != nullptr && device->devType() == QInternal::Image) {
    auto* image = static_cast<QImage*>(device);
    if (image->rect().contains(QRect(at, size)) && image->devicePixelRatio() == 1.0 &&
        (image->format() == QImage::Format_RGB32 ||
         image->format() == QImage::Format_ARGB32_Premultiplied)) {
      // The device's own pixels: bits() would copy an image shared elsewhere, and a copy is
      // not what reaches the screen.
      stride_ = static_cast<int>(image->bytesPerLine() / 4);
      pixels_ = const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(image->constBits())) +
                static_cast<std::size_t>(at.y()) * stride_ + at.x();
      return;
    }
  }
  if (own.size() != size || own.format() != QImage::Format_RGB32) {
    own = QImage(size, QImage::Format_RGB32);
  }
  own_ = &own;
  stride_ = static_cast<int>(own.bytesPerLine() / 4);
  pixels_ = reinterpret_cast<uint32_t*>(own.bits());
}

PaintTarget ViewWidget::Target(QImage& own) const {
  QPoint offset;
  QPaintDevice* device = sharedPainter() == nullptr ? redirected(&offset) : nullptr;
  return PaintTarget(device, -offset, own, size());
}

void PaintTarget::Finish(QWidget& view, const QRegion& region) const {
  if (own_ == nullptr) return;
  QPainter painter(&view);
  PaintPicture(painter, *own_, region);
}

void ChangedStrips::Start(int columns, int height) {
  columns_ = std::max(columns, 0);
  height_ = std::max(height, 0);
  strips_.assign(static_cast<std::size_t>((columns_ + kStripColumns - 1) / kStripColumns),
                 view::ColumnTrace::Span{height_, -1});
}

void ChangedStrips::AddChanges(const view::ColumnTrace& before, const view::ColumnTrace& after) {
  const std::vector<view::ColumnTrace::Span>& b = before.spans();
  const std::vector<view::ColumnTrace::Span>& a = after.spans();
  const int columns = std::min(columns_, static_cast<int>(std::max(a.size(), b.size())));
  const auto mark = [&](int x, const view::ColumnTrace::Span& c) {
    view::ColumnTrace::Span& s = strips_[static_cast<std::size_t>(x / kStripColumns)];
    s.top = std::min(s.top, std::max(c.top, 0));
    s.bottom = std::max(s.bottom, std::min(c.bottom, height_ - 1));
  };
  for (int x = 0; x < columns; ++x) {
    const auto i = static_cast<std::size_t>(x);
    const bool inBefore = i < b.size();
    const bool inAfter = i < a.size();
    if (inBefore && inAfter && b[i] == a[i]) continue;
    if (inBefore) mark(x, b[i]);
    if (inAfter) mark(x, a[i]);
  }
}

QRegion ChangedStrips::Region(QPoint offset) const {
  // The changed strips are grouped into runs of neighbouring strips, each painted as the box
  // around it, choosing the runs that cost the least: kRectPixels for each box (uniting it into
  // the region, Qt's own region work, a blit and a request to the X server each) plus the pixels
  // it covers. A trace that spans the view becomes one box; two changes far apart stay two.
  // Found exactly, over the strips in order: best_[j + 1] is the cheapest cover of the changed
  // strips up to j, whose last box ends at strip j.
  const int strips = static_cast<int>(strips_.size());
  best_.assign(static_cast<std::size_t>(strips) + 1, Choice{});
  for (int j = 0; j < strips; ++j) {
    Choice& here = best_[static_cast<std::size_t>(j) + 1];
    const view::ColumnTrace::Span end = strips_[static_cast<std::size_t>(j)];
    if (end.top > end.bottom) {
      here = best_[static_cast<std::size_t>(j)];  // nothing to cover here
      here.first = -1;
      continue;
    }
    const int x1 = std::min(columns_, (j + 1) * kStripColumns);
    int top = end.top;
    int bottom = end.bottom;
    here.cost = INT64_MAX;
    for (int i = j; i >= 0; --i) {
      const view::ColumnTrace::Span s = strips_[static_cast<std::size_t>(i)];
      if (s.top > s.bottom) continue;  // a box starts at a changed strip
      top = std::min(top, s.top);
      bottom = std::max(bottom, s.bottom);
      const int64_t area =
          static_cast<int64_t>(x1 - i * kStripColumns) * static_cast<int64_t>(bottom - top + 1);
      const int64_t cost = best_[static_cast<std::size_t>(i)].cost + kRectPixels + area;
      if (cost < here.cost) here = {cost, i, top, bottom};
    }
  }
  // The boxes, from the last strip back.
  QRegion region;
  for (int j = strips; j > 0;) {
    const Choice& c = best_[static_cast<std::size_t>(j)];
    if (c.first < 0) {
      --j;
      continue;
    }
    const int x0 = c.first * kStripColumns;
    const int x1 = std::min(columns_, j * kStripColumns);
    region += QRect(offset.x() + x0, offset.y() + c.top, x1 - x0, c.bottom - c.top + 1);
    j = c.first;
  }
  return region;
}

void PaintPicture(QPainter& painter, const QImage& picture, const QRegion& region) {
  for (const QRect& part : region) {
    const QRect r = part & picture.rect();
    if (r.isEmpty()) continue;
    const int rows = std::clamp(kBandPixels / r.width(), 1, kBandRows);
    for (int y = r.top(); y <= r.bottom(); y += rows) {
      const QRect band(r.left(), y, r.width(), std::min(rows, r.bottom() + 1 - y));
      painter.drawImage(band.topLeft(), picture, band);
    }
  }
}

}  // namespace tessimar::app
