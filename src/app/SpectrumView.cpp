#include "app/SpectrumView.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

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
  setMinimumSize(260, 150);
}

SpectrumView::~SpectrumView() = default;

void SpectrumView::SetAveraging(int32_t analyses) {
  averaging_ = std::clamp(analyses, 1, 64);
  if (analyser_) analyser_->SetAveraging(averaging_);
}

void SpectrumView::SetBands(bool thirdOctaves) {
  bands_ = thirdOctaves;
  update();
}

void SpectrumView::ResetPeakHold() {
  if (analyser_) analyser_->ResetPeakHold();
  update();
}

void SpectrumView::Update(const view::FrameHistory& history, int64_t heard) {
  const int32_t rate = history.sampleRate();
  if (rate <= 0) return;
  if (!analyser_ || analyser_->sampleRate() != rate) {
    analyser_ =
        std::make_unique<view::SpectrumAnalyser>(view::SpectrumAnalyser::SizeFor(rate), rate);
    analyser_->SetAveraging(averaging_);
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
  update();
}

void SpectrumView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF r = rect();
  p.fillRect(r, kBackground);
  const double nyquist = analyser_ ? analyser_->sampleRate() / 2.0 : 22050.0;
  const double logLow = std::log10(kLowestHz);
  const double logSpan = std::log10(nyquist) - logLow;
  auto xOf = [&](double hz) { return r.width() * (std::log10(hz) - logLow) / logSpan; };
  auto yOf = [&](float db) {
    return r.height() * static_cast<double>(std::clamp(db, kFloorDb, 0.0F)) / kFloorDb;
  };
  p.setPen(kGrid);
  for (double decade : {100.0, 1000.0, 10000.0, 100000.0}) {
    if (decade < nyquist) p.drawLine(QPointF(xOf(decade), 0), QPointF(xOf(decade), r.height()));
  }
  for (float db = -20.0F; db > kFloorDb; db -= 20.0F) {
    p.drawLine(QPointF(0, yOf(db)), QPointF(r.width(), yOf(db)));
  }
  p.setPen(kText);
  for (double decade : {100.0, 1000.0, 10000.0}) {
    if (decade < nyquist) {
      p.drawText(
          QPointF(xOf(decade) + 2, r.height() - 4),
          decade >= 1000.0 ? QStringLiteral("%1k").arg(decade / 1000.0) : QString::number(decade));
    }
  }
  if (analyser_ && analyser_->analyses() > 0) {
    const int width = std::max(1, static_cast<int>(r.width()));
    if (bands_) {
      p.setPen(Qt::NoPen);
      p.setBrush(kLevel);
      for (const view::SpectrumAnalyser::Band& b : analyser_->ThirdOctaveBands()) {
        const double x0 = xOf(std::max(b.lowHz, kLowestHz));
        const double x1 = xOf(b.highHz);
        p.drawRect(QRectF(QPointF(x0 + 1, yOf(b.levelDb)), QPointF(x1 - 1, r.height())));
      }
    } else {
      // Each pixel column shows the loudest bin inside it; below one bin a column, the bin
      // under its centre.
      const double binHz = analyser_->binHz();
      const auto bins = static_cast<int32_t>(analyser_->levelDb().size());
      const std::vector<float>* traces[2] = {&analyser_->peakDb(), &analyser_->levelDb()};
      const QColor colours[2] = {kPeak, kLevel};
      for (int t = 0; t < 2; ++t) {
        const std::vector<float>& db = *traces[t];
        QPolygonF line;
        line.reserve(width);
        for (int x = 0; x < width; ++x) {
          const double f0 = std::pow(10.0, logLow + logSpan * x / width);
          const double f1 = std::pow(10.0, logLow + logSpan * (x + 1) / width);
          int32_t k0 = static_cast<int32_t>(std::lround(f0 / binHz));
          const int32_t k1 = std::min(bins - 1, static_cast<int32_t>(f1 / binHz));
          k0 = std::clamp(k0, 1, bins - 1);
          float v = db[k0];
          for (int32_t k = k0 + 1; k <= k1; ++k) v = std::max(v, db[k]);
          line.append(QPointF(x, yOf(v)));
        }
        p.setPen(colours[t]);
        p.drawPolyline(line);
      }
    }
  }
  if (markerHz_ >= kLowestHz && markerHz_ <= nyquist) {
    p.setPen(QPen(kMarker, 1, Qt::DashLine));
    p.drawLine(QPointF(xOf(markerHz_), 0), QPointF(xOf(markerHz_), r.height()));
  }
  p.setPen(kText);
  p.drawText(r.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop,
             bands_ ? tr("Spectrum  1/3 octave, dBFS") : tr("Spectrum  dBFS, peak hold"));
  if (markerHz_ > 0.0) {
    p.drawText(r.adjusted(6, 4, -6, -4), Qt::AlignRight | Qt::AlignTop,
               QStringLiteral("%1 Hz").arg(markerHz_, 0, 'f', markerHz_ < 100.0 ? 1 : 0));
  }
}

}  // namespace tessimar::app
