// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ScopeView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/ViewPicture.h"

#include "view/DisplayGain.h"

namespace tessimar::app {
namespace {

const QColor kBackground(16, 20, 24);
const QColor kGrid(52, 60, 68);
const QColor kLeftTrace(80, 220, 120);
const QColor kRightTrace(240, 170, 60);
const QColor kText(190, 200, 210);

}  // namespace

ScopeView::ScopeView(QWidget* parent) : ViewWidget(parent) {
  setObjectName(QStringLiteral("scopeView"));
  setAttribute(Qt::WA_OpaquePaintEvent);  // paintEvent fills every pixel
  // Small enough that the signal window holds its three views at 560 x 240 side by side.
  setMinimumSize(140, 150);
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
  const int32_t gain = heldGain_.Next(view::PeakOf(trace.data(), span));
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
  if (backdrop_.size() != size()) {
    update();  // paintEvent makes the backdrop and the traces for the new size
    return;
  }
  const QRect band = LabelShown() ? QRect() : WriteLabel();
  const QRegion changed = Trace() + band;
  if (!changed.isEmpty()) update(changed);
}

bool ScopeView::LabelShown() const {
  return labelMillis_ == spanMillis_ && labelManual_ == (manualMillis_ > 0.0) &&
         labelGain_ == gain_;
}

void ScopeView::MakeBackdrop() {
  backdrop_ = QImage(size(), QImage::Format_RGB32);
  FillPicture(backdrop_, kBackground.rgb());
  QPainter p(&backdrop_);
  DrawGrid(p);
  p.end();
  WriteLabel();
}

void ScopeView::DrawGrid(QPainter& p) const {
  const QRectF r = backdrop_.rect();
  p.setPen(kGrid);
  for (int i = 1; i < 10; ++i) {
    p.drawLine(QPointF(r.width() * i / 10, 0), QPointF(r.width() * i / 10, r.height()));
  }
  for (int i = 1; i < 4; ++i) {
    p.drawLine(QPointF(0, r.height() * i / 4), QPointF(r.width(), r.height() * i / 4));
  }
}

QRect ScopeView::WriteLabel() {
  labelMillis_ = spanMillis_;
  labelManual_ = manualMillis_ > 0.0;
  labelGain_ = gain_;
  // The label is part of the backdrop: it changes with the span or the gain only, and text
  // drawn at every picture would cost more than the traces. Its band of rows is drawn again
  // (background, grid, text); the traces are written over it when it is painted.
  const QRect band(0, 0, backdrop_.width(),
                   std::min(backdrop_.height(), fontMetrics().height() + 8));
  const auto stride = static_cast<std::size_t>(backdrop_.bytesPerLine() / 4);
  auto* rows = reinterpret_cast<QRgb*>(backdrop_.bits());
  std::fill_n(rows, stride * band.height(), kBackground.rgb());
  QPainter p(&backdrop_);
  p.setClipRect(band);
  DrawGrid(p);
  p.setFont(font());
  p.setPen(kText);
  p.drawText(backdrop_.rect().adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop,
             tr("Scope  %1 ms%2  L above, R below%3")
                 .arg(spanMillis_, 0, 'g', 3)
                 .arg(labelManual_ ? QString() : tr(" (auto)"))
                 .arg(gain_ > 1 ? tr("  \u00D7%1").arg(gain_) : QString()));
  p.end();
  return band;
}

QRegion ScopeView::Trace() {
  const int w = width();
  const int h = height();
  changed_.Start(w, h);
  const int32_t n = spanFrames();
  // Left in the upper half, right in the lower, each at full scale times the gain.
  const double half = h / 4.0 * gain_;
  const auto row = [&](double mid, float value) {
    return view::ColumnTrace::Row(mid - half * value, h);
  };
  columns_.resize(static_cast<std::size_t>(std::max(w, 0)));
  for (int32_t c = 0; c < 2; ++c) {
    std::swap(previous_[c], traces_[c]);  // traces_ is made anew below
    const double mid = h / 4.0 * (c == 0 ? 1.0 : 3.0);
    if (n < 2) {
      traces_[c].Clear();
      changed_.AddChanges(previous_[c], traces_[c]);
      continue;
    }
    for (int x = 0; x < w; ++x) {
      view::ColumnTrace::Span& span = columns_[static_cast<std::size_t>(x)];
      if (n <= w) {
        // Fewer frames than columns: the line between the frames, at each column.
        const double at = w > 1 ? static_cast<double>(x) * (n - 1) / (w - 1) : 0.0;
        const auto k = std::min(static_cast<int32_t>(at), n - 2);
        const auto f = static_cast<float>(at - k);
        const float a = trace_[static_cast<std::size_t>(k) * 2 + c];
        const float b = trace_[static_cast<std::size_t>(k + 1) * 2 + c];
        span.top = span.bottom = row(mid, a + (b - a) * f);
      } else {
        // More frames than columns: the lowest and highest sample of each column.
        const auto from = static_cast<int32_t>(static_cast<int64_t>(n) * x / w);
        const auto to =
            std::max(from + 1, static_cast<int32_t>(static_cast<int64_t>(n) * (x + 1) / w));
        float lo = trace_[static_cast<std::size_t>(from) * 2 + c];
        float hi = lo;
        for (int32_t k = from + 1; k < to; ++k) {
          lo = std::min(lo, trace_[static_cast<std::size_t>(k) * 2 + c]);
          hi = std::max(hi, trace_[static_cast<std::size_t>(k) * 2 + c]);
        }
        span.top = row(mid, hi);
        span.bottom = row(mid, lo);
      }
    }
    traces_[c].SetSpans(columns_.data(), w);
    changed_.AddChanges(previous_[c], traces_[c]);
  }
  return changed_.Region();
}

void ScopeView::paintEvent(QPaintEvent* event) {
  if (backdrop_.size() != size()) {
    MakeBackdrop();
    Trace();
  } else if (!LabelShown()) {
    WriteLabel();
  }
  const QRegion& region = event->region();
  const PaintTarget target = Target(picture_);
  const QRgb colours[2] = {kLeftTrace.rgb(), kRightTrace.rgb()};
  for (const QRect& part : region) {
    const QRect r = part & rect();
    if (r.isEmpty()) continue;
    backdropCopy_.Copy(backdrop_, target.pixels(), target.stride(), r);
    for (int32_t c = 0; c < 2; ++c) {
      traces_[c].Draw(target.pixels(), target.stride(), BoxOf(r), colours[c]);
    }
  }
  target.Finish(*this, region);
}

}  // namespace tessimar::app
