#include "app/PhaseView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>

#include "app/ViewPicture.h"

#include "view/ColumnTrace.h"
#include "view/DisplayGain.h"
#include "view/PhaseCorrelation.h"

namespace tessimar::app {
namespace {

const QColor kBackground(16, 20, 24);
const QColor kGrid(52, 60, 68);
const QColor kTrace(120, 230, 200);
const QColor kText(190, 200, 210);

}  // namespace

PhaseView::PhaseView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("phaseView"));
  setAttribute(Qt::WA_OpaquePaintEvent);  // paintEvent fills every pixel
  setMinimumSize(150, 150);
}

void PhaseView::Update(const view::FrameHistory& history, int64_t heard) {
  const int32_t rate = history.sampleRate();
  if (rate <= 0) return;
  const int32_t n = std::max(16, rate / 20);
  if (!stretch_.Read(history, heard, n, history.FrequencyAt(heard - 1), false)) return;
  const std::vector<float>& fresh = stretch_.frames();
  const int32_t gain = heldGain_.Next(view::PeakOf(fresh.data(), n));
  // Points within a quarter pixel of those drawn give the same picture: nothing to render.
  const float quarterPixel = 0.5F / (static_cast<float>(SideFor(size())) * gain);
  bool same = gain == gain_ && fresh.size() == points_.size();
  for (std::size_t i = 0; same && i < fresh.size(); ++i) {
    same = std::fabs(fresh[i] - points_[i]) < quarterPixel;
  }
  if (!same) {
    points_ = fresh;
    correlation_ = view::PhaseCorrelation(points_.data(), n);
  }
  // The text shows two decimals: a change below them alone is no new picture. Noise changes
  // them at every picture, faster than anyone reads them and at the cost of the text's drawing:
  // the number is written again at most every kLabelPictures pictures (and then, should the
  // points have come to rest in between, from the points as they are).
  ++picturesSinceLabel_;
  const long hundredths = std::lround(correlation_ * 100.0);
  const bool textChanged =
      gain != gain_ || (hundredths != shownCorrelation_ && picturesSinceLabel_ >= kLabelPictures);
  gain_ = gain;
  if (textChanged) {
    shownCorrelation_ = hundredths;
    picturesSinceLabel_ = 0;
  }
  if (same && !textChanged) return;
  if (picture_.size() != size()) {
    update();  // paintEvent makes the picture for the new size
    return;
  }
  const QRegion labels = textChanged ? WriteLabels() : QRegion();
  if (!same && Render()) {
    update(labels + changed_);
  } else if (!labels.isEmpty()) {
    update(labels);
  }
}

QRect PhaseView::Square() const {
  const int side = SideFor(size());
  return {width() / 2 - side / 2, height() / 2 - side / 2, side, side};
}

int PhaseView::SideFor(const QSize& size) {
  return std::max(8, std::min(size.width(), size.height()) - 8);
}

void PhaseView::MakeBackdrop() {
  backdrop_ = QImage(size(), QImage::Format_RGB32);
  FillPicture(backdrop_, kBackground.rgb());
  QPainter p(&backdrop_);
  DrawGrid(p);
  p.end();
  picture_ = backdrop_.copy();
  drawn_.clear();
  stamps_.assign(static_cast<std::size_t>(picture_.bytesPerLine() / 4) * picture_.height(), 0);
  stamp_ = 0;
  WriteLabels();
}

void PhaseView::DrawGrid(QPainter& p) const {
  const QRect square = Square();
  p.setPen(kGrid);
  p.drawRect(square);
  p.drawLine(square.left(), square.center().y(), square.right() + 1, square.center().y());
  p.drawLine(square.center().x(), square.top(), square.center().x(), square.bottom() + 1);
}

QRegion PhaseView::WriteLabels() {
  // The bands of the two lines of text, at the top and the bottom, drawn again whole (the
  // grid under them too): the text is part of the backdrop, so that a picture whose labels
  // stay costs no text at all.
  const int line = std::min(fontMetrics().height() + 6, height() / 2);
  const QRect bands[2] = {{0, 0, width(), line}, {0, height() - line, width(), line}};
  const auto stride = static_cast<std::size_t>(picture_.bytesPerLine() / 4);
  auto* pixels = reinterpret_cast<QRgb*>(picture_.bits());
  auto* backdrop = reinterpret_cast<QRgb*>(backdrop_.bits());
  for (const QRect& band : bands) {
    std::fill_n(backdrop + band.top() * stride, band.height() * stride, kBackground.rgb());
  }
  QPainter p(&backdrop_);
  p.setClipRegion(QRegion(bands[0]) + bands[1]);
  DrawGrid(p);
  p.setFont(font());
  p.setPen(kText);
  const QRect r = backdrop_.rect().adjusted(6, 4, -6, -4);
  p.drawText(
      r, Qt::AlignLeft | Qt::AlignTop,
      tr("Phase  L across, R up%1").arg(gain_ > 1 ? tr("  \u00D7%1").arg(gain_) : QString()));
  p.drawText(r, Qt::AlignLeft | Qt::AlignBottom, tr("correlation %1").arg(correlation_, 0, 'f', 2));
  p.end();
  // Into the picture: the bands from the backdrop, then the points inside them again.
  for (const QRect& band : bands) {
    CopyRows(backdrop_, picture_, band.top(), band.height());
  }
  const QRgb colour = kTrace.rgb();
  for (const int32_t i : drawn_) pixels[i] = colour;
  return QRegion(bands[0]) + bands[1];
}

bool PhaseView::Render() {
  // The points are written straight into an image: thousands of sub-pixel segments through the
  // painter cost a hundred times more. Every frame is a dot; the latest kJoined are joined, so
  // a low tone draws a line and a high one its outline too.
  const int side = SideFor(size());
  const QPoint corner = Square().topLeft();
  const auto stride = static_cast<int32_t>(picture_.bytesPerLine() / 4);
  const auto n = static_cast<int32_t>(points_.size() / 2);
  const double half = side / 2.0;
  const double scale = (half - 1.0) * gain_;
  // Each pixel once: stamped with this rendering's number when first written.
  const uint32_t stamp = ++stamp_;
  fresh_.clear();
  auto plot = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < side && y < side) {
      const int32_t i = (corner.y() + y) * stride + corner.x() + x;
      if (stamps_[static_cast<std::size_t>(i)] != stamp) {
        stamps_[static_cast<std::size_t>(i)] = stamp;
        fresh_.push_back(i);
      }
    }
  };
  int lastX = 0;
  int lastY = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int x = view::ColumnTrace::Row(half + scale * points_[i * 2], side);
    const int y = view::ColumnTrace::Row(half - scale * points_[i * 2 + 1], side);
    if (i > 0 && i >= n - kJoined) {
      const int steps = std::max(std::abs(x - lastX), std::abs(y - lastY));
      for (int k = 1; k < steps; ++k) {
        plot(lastX + (x - lastX) * k / steps, lastY + (y - lastY) * k / steps);
      }
    }
    plot(x, y);
    lastX = x;
    lastY = y;
  }
  // The same pixels as drawn (each list holds a pixel once): every drawn one is stamped now.
  bool same = fresh_.size() == drawn_.size();
  for (std::size_t k = 0; same && k < drawn_.size(); ++k) {
    same = stamps_[static_cast<std::size_t>(drawn_[k])] == stamp;
  }
  if (same) return false;
  auto* pixels = reinterpret_cast<QRgb*>(picture_.bits());
  const auto* backdrop = reinterpret_cast<const QRgb*>(std::as_const(backdrop_).bits());
  // What changed: the old points and the new, as strips of columns from the highest row to the
  // lowest either covers there.
  strips_.Start(side, side);
  const auto mark = [&](int32_t i) {
    strips_.Mark(i % stride - corner.x(), i / stride - corner.y());
  };
  for (const int32_t i : drawn_) {
    pixels[i] = backdrop[i];
    mark(i);
  }
  const QRgb colour = kTrace.rgb();
  for (const int32_t i : fresh_) {
    pixels[i] = colour;
    mark(i);
  }
  drawn_.swap(fresh_);
  changed_ = strips_.Region(corner);
  return true;
}

void PhaseView::paintEvent(QPaintEvent* event) {
  if (picture_.size() != size()) {
    MakeBackdrop();
    Render();
  }
  QPainter p(this);
  PaintPicture(p, picture_, event->region());
}

}  // namespace tessimar::app
