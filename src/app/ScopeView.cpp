#include "app/ScopeView.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "view/DisplayGain.h"

namespace tessimar::app {
namespace {

const QColor kBackground(16, 20, 24);
const QColor kGrid(52, 60, 68);
const QColor kLeftTrace(80, 220, 120);
const QColor kRightTrace(240, 170, 60);
const QColor kText(190, 200, 210);

}  // namespace

ScopeView::ScopeView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("scopeView"));
  setAttribute(Qt::WA_OpaquePaintEvent);  // paintEvent fills every pixel
  setMinimumSize(200, 150);
}

void ScopeView::Update(const view::FrameHistory& history, int64_t heard) {
  const int32_t rate = history.sampleRate();
  if (rate <= 0) return;
  const double hz = history.FrequencyAt(heard - 1);
  double millis = 20.0;
  if (manualMillis_ > 0.0) {
    millis = manualMillis_;
  } else if (hz > 0.0) {
    millis = 3000.0 / hz;
  }
  millis = std::clamp(millis, kShortestSpanMillis, kLongestSpanMillis);
  const auto span = std::max<int32_t>(2, static_cast<int32_t>(std::lround(millis * rate / 1000.0)));
  if (!stretch_.Read(history, heard, span, hz, burst_)) return;
  const std::vector<float>& trace = stretch_.frames();
  const int32_t gain = view::DisplayGain(view::PeakOf(trace.data(), span));
  // A picture that would come out the same (no sample half a pixel away) is not drawn again: a
  // steady tone costs only its analysis.
  const float halfPixel = 2.0F / (static_cast<float>(std::max(height(), 1)) * gain);
  bool same = trace.size() == trace_.size() && gain == gain_ && millis == spanMillis_ &&
              stretch_.triggered() == triggered_;
  for (std::size_t i = 0; same && i < trace.size(); ++i) {
    same = std::fabs(trace[i] - trace_[i]) < halfPixel;
  }
  if (same) return;
  trace_ = trace;
  gain_ = gain;
  spanMillis_ = millis;
  triggered_ = stretch_.triggered();
  update();
}

void ScopeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF r = rect();
  p.fillRect(r, kBackground);
  p.setPen(kGrid);
  for (int i = 1; i < 10; ++i) {
    p.drawLine(QPointF(r.width() * i / 10, 0), QPointF(r.width() * i / 10, r.height()));
  }
  for (int i = 1; i < 4; ++i) {
    p.drawLine(QPointF(0, r.height() * i / 4), QPointF(r.width(), r.height() * i / 4));
  }
  const int32_t n = spanFrames();
  if (n >= 2) {
    // Left in the upper half, right in the lower, each at full scale times the gain.
    const double half = r.height() / 4.0 * gain_;
    const QColor colours[2] = {kLeftTrace, kRightTrace};
    const int width = std::max(1, static_cast<int>(r.width()));
    for (int32_t c = 0; c < 2; ++c) {
      const double mid = r.height() / 4.0 * (c == 0 ? 1.0 : 3.0);
      p.setPen(colours[c]);
      QPolygonF line;
      if (n <= 2 * width) {
        line.reserve(n);
        for (int32_t k = 0; k < n; ++k) {
          line.append(QPointF(r.width() * k / (n - 1), mid - half * trace_[k * 2 + c]));
        }
      } else {
        // More frames than pixels: the lowest and highest sample of each column.
        line.reserve(2 * width);
        for (int x = 0; x < width; ++x) {
          const int32_t from = static_cast<int32_t>(static_cast<int64_t>(n) * x / width);
          const int32_t to = static_cast<int32_t>(static_cast<int64_t>(n) * (x + 1) / width);
          float lo = trace_[from * 2 + c];
          float hi = lo;
          for (int32_t k = from + 1; k < to; ++k) {
            lo = std::min(lo, trace_[k * 2 + c]);
            hi = std::max(hi, trace_[k * 2 + c]);
          }
          line.append(QPointF(x, mid - half * hi));
          line.append(QPointF(x, mid - half * lo));
        }
      }
      p.drawPolyline(line);
    }
  }
  p.setPen(kText);
  p.drawText(r.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop,
             tr("Scope  %1 ms%2  L above, R below%3")
                 .arg(spanMillis_, 0, 'g', 3)
                 .arg(manualMillis_ > 0.0 ? QString() : tr(" (auto)"))
                 .arg(gain_ > 1 ? tr("  \u00D7%1").arg(gain_) : QString()));
}

}  // namespace tessimar::app
