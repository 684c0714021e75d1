#include "app/PhaseView.h"

#include <QPainter>
#include <algorithm>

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
  setMinimumSize(150, 150);
}

void PhaseView::Update(const view::FrameHistory& history, int64_t heard) {
  const int32_t rate = history.sampleRate();
  if (rate <= 0) return;
  const int32_t n = std::max(16, rate / 20);
  points_.resize(static_cast<std::size_t>(n) * 2);
  if (!history.Read(heard, n, points_.data())) return;
  correlation_ = view::PhaseCorrelation(points_.data(), n);
  update();
}

void PhaseView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF r = rect();
  p.fillRect(r, kBackground);
  const double side = std::min(r.width(), r.height()) - 8.0;
  const QPointF centre = r.center();
  const double half = side / 2.0;
  p.setPen(kGrid);
  p.drawRect(QRectF(centre.x() - half, centre.y() - half, side, side));
  p.drawLine(QPointF(centre.x() - half, centre.y()), QPointF(centre.x() + half, centre.y()));
  p.drawLine(QPointF(centre.x(), centre.y() - half), QPointF(centre.x(), centre.y() + half));
  const auto n = static_cast<int32_t>(points_.size() / 2);
  if (n > 1) {
    QPolygonF line;
    line.reserve(n);
    for (int32_t i = 0; i < n; ++i) {
      line.append(
          QPointF(centre.x() + half * points_[i * 2], centre.y() - half * points_[i * 2 + 1]));
    }
    p.setPen(kTrace);
    p.drawPolyline(line);
  }
  p.setPen(kText);
  p.drawText(r.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop,
             tr("Phase  L across, R up  correlation %1").arg(correlation_, 0, 'f', 2));
}

}  // namespace tessimar::app
