#include "app/ScopeView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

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
  spanMillis_ = millis;
  const auto span = std::max<int32_t>(2, static_cast<int32_t>(std::lround(millis * rate / 1000.0)));
  // Where a trigger may lie: two periods back (or one span when the frequency is unknown); the
  // burst may be a whole loop back (a fast sweep is at most 1.3 s).
  int32_t search = hz > 0.0 ? static_cast<int32_t>(std::ceil(2.0 * rate / hz)) + 2 : span;
  search = std::clamp(search, 4, rate);
  const int32_t burstSearch = burst_ ? rate * 3 / 2 : 0;
  const int32_t back = std::max(search, burstSearch);
  const int32_t count = back + span + 1;
  read_.resize(static_cast<std::size_t>(count) * 2);
  if (!history.Read(heard, count, read_.data())) return;

  std::optional<double> at;
  if (burst_) {
    const view::TriggerFinder finder(view::TriggerFinder::Mode::kBurst, rate / 100);
    at = finder.Find(read_.data(), 2, 1, back);
  }
  if (!at) at = view::TriggerFinder().Find(read_.data(), 2, back - search + 1, back);
  triggered_ = at.has_value();
  const double start = at.value_or(static_cast<double>(back));
  trace_.resize(static_cast<std::size_t>(span) * 2);
  for (int32_t k = 0; k < span; ++k) {
    const double p = start + k;
    const auto i = static_cast<int32_t>(std::floor(p));
    const auto f = static_cast<float>(p - i);
    for (int32_t c = 0; c < 2; ++c) {
      const float a = read_[static_cast<std::size_t>(i) * 2 + c];
      const float b = read_[static_cast<std::size_t>(std::min(i + 1, count - 1)) * 2 + c];
      trace_[static_cast<std::size_t>(k) * 2 + c] = a + (b - a) * f;
    }
  }
  update();
}

void ScopeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF r = rect();
  p.fillRect(r, kBackground);
  p.setPen(kGrid);
  for (int i = 1; i < 10; ++i)
    p.drawLine(QPointF(r.width() * i / 10, 0), QPointF(r.width() * i / 10, r.height()));
  for (int i = 1; i < 4; ++i)
    p.drawLine(QPointF(0, r.height() * i / 4), QPointF(r.width(), r.height() * i / 4));
  const int32_t n = spanFrames();
  if (n >= 2) {
    // Left in the upper half, right in the lower, each at full scale.
    const double half = r.height() / 4.0;
    const QColor colours[2] = {kLeftTrace, kRightTrace};
    const int width = std::max(1, static_cast<int>(r.width()));
    for (int32_t c = 0; c < 2; ++c) {
      const double mid = half * (c == 0 ? 1.0 : 3.0);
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
             tr("Scope  %1 ms%2  L above, R below")
                 .arg(spanMillis_, 0, 'g', 3)
                 .arg(manualMillis_ > 0.0 ? QString() : tr(" (auto)")));
}

}  // namespace tessimar::app
