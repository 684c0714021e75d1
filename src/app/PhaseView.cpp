// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PhaseView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <bit>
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

PhaseView::PhaseView(QWidget* parent) : ViewWidget(parent) {
  setObjectName(QStringLiteral("phaseView"));
  setAttribute(Qt::WA_OpaquePaintEvent);  // paintEvent fills every pixel
  // Small enough that the signal window holds its three views at 560 x 240 side by side.
  setMinimumSize(120, 150);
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
  if (backdrop_.size() != size()) {
    update();  // paintEvent makes the backdrop for the new size, and plots the points
    return;
  }
  const QRegion labels = textChanged ? WriteLabels() : QRegion();
  if (!same && Plot()) {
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
  shown_.clear();
  const int side = SideFor(size());
  rowShift_ = std::bit_width(static_cast<uint32_t>(side - 1));
  taken_.assign(((static_cast<std::size_t>(side) << rowShift_) + 63) / 64, 0);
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
  const auto stride = static_cast<std::size_t>(backdrop_.bytesPerLine() / 4);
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
  return QRegion(bands[0]) + bands[1];
}

bool PhaseView::Plot() {
  // The points become pixels of the view, written by hand when painted: thousands of sub-pixel
  // segments through the painter cost a hundred times more. Every frame is a dot; the latest
  // kJoined are joined, so a low tone draws a line and a high one its outline too.
  const int side = SideFor(size());
  const QPoint corner = Square().topLeft();
  const int shift = rowShift_;
  const auto n = static_cast<int32_t>(points_.size() / 2);
  const double half = side / 2.0;
  const double scale = (half - 1.0) * gain_;
  // Each pixel once: a bit a pixel says it is taken (17 KiB for a 267-pixel square). They are
  // cleared in one sweep first: between pictures they leave the cache, and a sweep brings them
  // back far faster than the points' scattered reads would, one miss each.
  std::fill(taken_.begin(), taken_.end(), uint64_t{0});
  uint64_t* taken = taken_.data();
  fresh_.clear();
  auto plot = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < side && y < side) {
      const auto i = static_cast<uint32_t>((y << shift) | x);
      uint64_t& word = taken[i >> 6];
      const uint64_t bit = uint64_t{1} << (i & 63);
      if ((word & bit) == 0) {
        word |= bit;
        fresh_.push_back(static_cast<int32_t>(i));
      }
    }
  };
  // The pixels from one point to the next, steps of them, each axis at lastX + dx * k / steps
  // (towards zero) found by adding up, without a division a pixel: |dx| <= steps, so the
  // quotient grows by at most one a step.
  struct Axis {
    int at;      // the axis at step k
    int sign;    // of the difference
    int change;  // |difference| <= steps
    int rest = 0;
    void Step(int steps) {
      rest += change;
      if (rest >= steps) {
        rest -= steps;
        at += sign;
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
      Axis ax{lastX, x < lastX ? -1 : 1, std::abs(x - lastX)};
      Axis ay{lastY, y < lastY ? -1 : 1, std::abs(y - lastY)};
      for (int k = 1; k < steps; ++k) {
        ax.Step(steps);
        ay.Step(steps);
        plot(ax.at, ay.at);
      }
    }
    plot(x, y);
    lastX = x;
    lastY = y;
  }
  // The same pixels as shown (each list holds a pixel once): every shown one is taken now.
  const auto isTaken = [&](int32_t i) {
    const auto u = static_cast<uint32_t>(i);
    return (taken[u >> 6] >> (u & 63) & 1) != 0;
  };
  bool same = fresh_.size() == shown_.size();
  for (std::size_t k = 0; same && k < shown_.size(); ++k) same = isTaken(shown_[k]);
  if (same) return false;
  // What changed: the old points and the new, as strips of columns from the highest row to the
  // lowest either covers there.
  strips_.Start(side, side);
  const int32_t column = (1 << shift) - 1;
  const auto mark = [&](int32_t i) { strips_.Mark(i & column, i >> shift); };
  for (const int32_t i : shown_) mark(i);
  for (const int32_t i : fresh_) mark(i);
  shown_.swap(fresh_);
  changed_ = strips_.Region(corner);
  return true;
}

void PhaseView::paintEvent(QPaintEvent* event) {
  if (backdrop_.size() != size()) {
    MakeBackdrop();
    Plot();
  }
  const QRegion& region = event->region();
  const PaintTarget target = Target(picture_);
  uint32_t* pixels = target.pixels();
  const int stride = target.stride();
  const QRect inside = region.boundingRect() & rect();
  for (const QRect& part : region) backdropCopy_.Copy(backdrop_, pixels, stride, part & rect());
  // The points inside the region: most pictures' region is one box.
  const QRgb colour = kTrace.rgb();
  const bool box = region.rectCount() == 1;
  const QPoint corner = Square().topLeft();
  const int32_t column = (1 << rowShift_) - 1;
  for (const int32_t i : shown_) {
    const QPoint at = corner + QPoint(i & column, i >> rowShift_);
    if (inside.contains(at) && (box || region.contains(at))) {
      pixels[static_cast<std::size_t>(at.y()) * stride + at.x()] = colour;
    }
  }
  target.Finish(*this, region);
}

}  // namespace tessimar::app
