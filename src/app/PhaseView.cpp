#include "app/PhaseView.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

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
  const int32_t gain = view::DisplayGain(view::PeakOf(fresh.data(), n));
  // Points within a quarter pixel of those drawn give the same picture: nothing to render.
  const float quarterPixel = 0.5F / (static_cast<float>(SideFor(size())) * gain);
  bool same = gain == gain_ && fresh.size() == points_.size();
  for (std::size_t i = 0; same && i < fresh.size(); ++i) {
    same = std::fabs(fresh[i] - points_[i]) < quarterPixel;
  }
  if (same) return;
  points_ = fresh;
  correlation_ = view::PhaseCorrelation(points_.data(), n);
  // The text shows two decimals: a change below them alone is no new picture.
  const bool textChanged = gain != gain_ || std::lround(correlation_ * 100.0) != shownCorrelation_;
  gain_ = gain;
  shownCorrelation_ = std::lround(correlation_ * 100.0);
  if (Render(SideFor(size())) || textChanged) update();
}

int PhaseView::SideFor(const QSize& size) {
  return std::max(8, std::min(size.width(), size.height()) - 8);
}

bool PhaseView::Render(int side) {
  // The points are written straight into an image: thousands of sub-pixel segments through the
  // painter cost a hundred times more. Every frame is a dot; the latest kJoined are joined, so
  // a low tone draws a line and a high one its outline too.
  if (dots_.width() != side) dots_ = QImage(side, side, QImage::Format_RGB32);
  dots_.fill(kBackground);
  const auto n = static_cast<int32_t>(points_.size() / 2);
  const double half = side / 2.0;
  const double scale = (half - 1.0) * gain_;
  const QRgb colour = kTrace.rgb();
  auto plot = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < side && y < side) {
      reinterpret_cast<QRgb*>(dots_.scanLine(y))[x] = colour;
    }
  };
  int lastX = 0;
  int lastY = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int x = static_cast<int>(std::lround(half + scale * points_[i * 2]));
    const int y = static_cast<int>(std::lround(half - scale * points_[i * 2 + 1]));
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
  if (dots_ == drawn_) return false;
  drawn_ = dots_.copy();
  return true;
}

void PhaseView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF r = rect();
  p.fillRect(r, kBackground);
  const int side = SideFor(size());
  if (drawn_.width() != side) Render(side);
  const QPoint corner(static_cast<int>(r.center().x()) - side / 2,
                      static_cast<int>(r.center().y()) - side / 2);
  p.drawImage(corner, drawn_);
  p.setPen(kGrid);
  const QRectF square(corner, QSizeF(side, side));
  p.drawRect(square);
  p.drawLine(QPointF(square.left(), square.center().y()),
             QPointF(square.right(), square.center().y()));
  p.drawLine(QPointF(square.center().x(), square.top()),
             QPointF(square.center().x(), square.bottom()));
  p.setPen(kText);
  p.drawText(
      r.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop,
      tr("Phase  L across, R up%1").arg(gain_ > 1 ? tr("  \u00D7%1").arg(gain_) : QString()));
  p.drawText(r.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignBottom,
             tr("correlation %1").arg(correlation_, 0, 'f', 2));
}

}  // namespace tessimar::app
