#include "app/SpectrumView.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tessimar::app {
namespace {

const QColor kBackground(16, 20, 24);
const QColor kGrid(52, 60, 68);
const QColor kLevel(90, 180, 250);
const QColor kPeak(200, 90, 90);
const QColor kMarker(250, 230, 90);
const QColor kText(190, 200, 210);

}  // namespace

SpectrumView::SpectrumView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("spectrumView"));
  setAttribute(Qt::WA_OpaquePaintEvent);  // paintEvent covers every pixel
  setMinimumSize(260, 150);
}

SpectrumView::~SpectrumView() = default;

void SpectrumView::SetAveraging(int32_t analyses) {
  averaging_ = std::clamp(analyses, 1, 64);
  if (analyser_) analyser_->SetAveraging(averaging_);
}

void SpectrumView::SetBands(bool thirdOctaves) {
  bands_ = thirdOctaves;
  if (analyser_) Trace();
  update();
}

void SpectrumView::ResetPeakHold() {
  if (analyser_) {
    analyser_->ResetPeakHold();
    Trace();
  }
  update();
}

double SpectrumView::XOf(double hz) const {
  const double nyquist = analyser_ ? analyser_->sampleRate() / 2.0 : 22050.0;
  const double logLow = std::log10(kLowestHz);
  return width() * (std::log10(hz) - logLow) / (std::log10(nyquist) - logLow);
}

int SpectrumView::YOf(float db) const {
  return static_cast<int>(
      std::lround(height() * static_cast<double>(std::clamp(db, kFloorDb, 0.0F)) / kFloorDb));
}

void SpectrumView::Update(const view::FrameHistory& history, int64_t heard) {
  const int32_t rate = history.sampleRate();
  if (rate <= 0) return;
  if (!analyser_ || analyser_->sampleRate() != rate) {
    analyser_ =
        std::make_unique<view::SpectrumAnalyser>(view::SpectrumAnalyser::SizeFor(rate), rate);
    analyser_->SetAveraging(averaging_);
    columnBins_.clear();
  }
  if (history.opens() != opens_) {
    opens_ = history.opens();
    analyser_->Reset();
  }
  const int32_t n = analyser_->size();
  read_.resize(static_cast<std::size_t>(n) * 2);
  if (!history.Read(heard, n, read_.data())) return;
  analyser_->Analyse(read_.data());
  markerHz_ = history.FrequencyAt(heard - n / 2);
  if (Trace() || markerHz_ != drawnMarkerHz_) update();
}

bool SpectrumView::Trace() {
  const int w = std::max(1, width());
  const int32_t bins = analyser_->bins();
  if (static_cast<int>(columnBins_.size()) != w) {
    // Each column shows the loudest bin inside it; below one bin a column, the bin under it.
    const double nyquist = analyser_->sampleRate() / 2.0;
    const double logLow = std::log10(kLowestHz);
    const double logSpan = std::log10(nyquist) - logLow;
    columnBins_.resize(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) {
      const double f0 = std::pow(10.0, logLow + logSpan * x / w);
      const double f1 = std::pow(10.0, logLow + logSpan * (x + 1) / w);
      const int32_t k0 =
          std::clamp(static_cast<int32_t>(std::lround(f0 / analyser_->binHz())), 1, bins - 1);
      const int32_t k1 = std::clamp(static_cast<int32_t>(f1 / analyser_->binHz()), k0, bins - 1);
      columnBins_[static_cast<std::size_t>(x)] = {k0, k1};
    }
  }
  if (bands_) {
    std::vector<QRect> bars;
    for (const view::SpectrumAnalyser::Band& b : analyser_->ThirdOctaveBands()) {
      const int x0 = static_cast<int>(XOf(std::max(b.lowHz, kLowestHz))) + 1;
      const int x1 = static_cast<int>(XOf(b.highHz)) - 1;
      bars.emplace_back(QPoint(x0, YOf(b.levelDb)), QPoint(x1, height()));
    }
    const bool changed = bars != bars_;
    bars_ = std::move(bars);
    return changed;
  }
  bool changed = level_.size() != w;
  if (changed) {
    level_.resize(w);
    peak_.resize(w);
  }
  fresh_.resize(w);
  freshPeak_.resize(w);
  // The loudest bin of each column in power, converted once a column.
  const std::vector<double>& level = analyser_->power();
  const std::vector<double>& peak = analyser_->peakPower();
  for (int x = 0; x < w; ++x) {
    const auto [k0, k1] = columnBins_[static_cast<std::size_t>(x)];
    double l = level[static_cast<std::size_t>(k0)];
    double p = peak[static_cast<std::size_t>(k0)];
    for (int32_t k = k0 + 1; k <= k1; ++k) {
      l = std::max(l, level[static_cast<std::size_t>(k)]);
      p = std::max(p, peak[static_cast<std::size_t>(k)]);
    }
    const QPoint lp(x, YOf(view::SpectrumAnalyser::ToDb(l)));
    const QPoint pp(x, YOf(view::SpectrumAnalyser::ToDb(p)));
    // One pixel either way is the jitter of a steady signal's low skirts (the tone's phase in
    // the window moves them): only more than that is a new picture.
    changed =
        changed || std::abs(level_[x].y() - lp.y()) > 1 || std::abs(peak_[x].y() - pp.y()) > 1;
    fresh_[x] = lp;
    freshPeak_[x] = pp;
  }
  if (changed) {
    level_ = fresh_;
    peak_ = freshPeak_;
  }
  return changed;
}

void SpectrumView::MakeBackdrop() {
  const double nyquist = analyser_ ? analyser_->sampleRate() / 2.0 : 22050.0;
  backdrop_ = QImage(size(), QImage::Format_RGB32);
  backdropNyquist_ = nyquist;
  backdrop_.fill(kBackground);
  QPainter p(&backdrop_);
  p.setFont(font());
  p.setPen(kGrid);
  for (double decade : {100.0, 1000.0, 10000.0, 100000.0}) {
    if (decade < nyquist) p.drawLine(QPointF(XOf(decade), 0), QPointF(XOf(decade), height()));
  }
  for (float db = -20.0F; db > kFloorDb; db -= 20.0F) {
    p.drawLine(QPoint(0, YOf(db)), QPoint(width(), YOf(db)));
  }
  p.setPen(kText);
  for (float db = -20.0F; db > kFloorDb; db -= 20.0F) {
    p.drawText(QPointF(4, YOf(db) - 3), QString::number(static_cast<int>(db)));
  }
  for (double decade : {100.0, 1000.0, 10000.0}) {
    if (decade < nyquist) {
      p.drawText(
          QPointF(XOf(decade) + 2, height() - 4),
          decade >= 1000.0 ? QStringLiteral("%1k").arg(decade / 1000.0) : QString::number(decade));
    }
  }
}

void SpectrumView::paintEvent(QPaintEvent*) {
  const double nyquist = analyser_ ? analyser_->sampleRate() / 2.0 : 22050.0;
  if (backdrop_.size() != size() || backdropNyquist_ != nyquist) MakeBackdrop();
  if (analyser_ && static_cast<int>(columnBins_.size()) != width()) Trace();
  QPainter p(this);
  p.drawImage(0, 0, backdrop_);
  if (analyser_ && analyser_->analyses() > 0) {
    if (bands_) {
      for (const QRect& bar : bars_) p.fillRect(bar, kLevel);
    } else {
      p.setPen(kPeak);
      p.drawPolyline(peak_);
      p.setPen(kLevel);
      p.drawPolyline(level_);
    }
  }
  if (markerHz_ >= kLowestHz && markerHz_ <= nyquist) {
    p.setPen(QPen(kMarker, 1, Qt::DashLine));
    p.drawLine(QPointF(XOf(markerHz_), 0), QPointF(XOf(markerHz_), height()));
  }
  drawnMarkerHz_ = markerHz_;
  p.setPen(kText);
  p.drawText(QPointF(6, 16),
             bands_ ? tr("Spectrum  1/3 octave, dBFS") : tr("Spectrum  dBFS, peak hold"));
  if (markerHz_ > 0.0) {
    p.drawText(rect().adjusted(6, 4, -6, -4), Qt::AlignRight | Qt::AlignTop,
               QStringLiteral("%1 Hz").arg(markerHz_, 0, 'f', markerHz_ < 100.0 ? 1 : 0));
  }
}

}  // namespace tessimar::app
