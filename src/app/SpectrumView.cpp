// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SpectrumView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "app/ViewPicture.h"
#include "synth/SampleFormat.h"

namespace tessimar::app {
namespace {

const QColor kBackground(16, 20, 24);
const QColor kGrid(52, 60, 68);
const QColor kLevel(90, 180, 250);
const QColor kPeak(200, 90, 90);
const QColor kMarker(250, 230, 90);
const QColor kText(190, 200, 210);

}  // namespace

SpectrumView::SpectrumView(QWidget* parent) : ViewWidget(parent) {
  setObjectName(QStringLiteral("spectrumView"));
  setAttribute(Qt::WA_OpaquePaintEvent);  // paintEvent covers every pixel
  // Small enough that the signal window holds its three views at 560 x 240 side by side.
  setMinimumSize(180, 150);
}

SpectrumView::~SpectrumView() = default;

// The clamped value is kept even without an analyser, because Update hands it to each analyser it
// creates.
void SpectrumView::SetAveraging(int32_t analyses) {
  averaging_ = std::clamp(analyses, 1, 64);
  if (analyser_) analyser_->SetAveraging(averaging_);
}

void SpectrumView::SetBands(bool thirdOctaves) {
  bands_ = thirdOctaves;
  if (!BackdropStale()) WriteLabels();  // the title says which
  if (analyser_) Trace();
  Repaint();
  update();
}

void SpectrumView::ResetPeakHold() {
  if (analyser_) {
    analyser_->ResetPeakHold();
    Trace();
  }
  Repaint();
}

double SpectrumView::Nyquist() const {
  return analyser_ ? analyser_->sampleRate() / 2.0 : kSampleRate / 2.0;
}

bool SpectrumView::BackdropStale() const {
  return backdrop_.size() != size() || backdropNyquist_ != Nyquist();
}

void SpectrumView::Repaint() {
  if (BackdropStale()) {
    update();  // paintEvent makes the backdrop for the present size and rate, and paints it all
    return;
  }
  const QRegion changed = Show(LabelDue());
  if (!changed.isEmpty()) update(changed);
}

bool SpectrumView::LabelDue() const {
  return markerHz_ != hzLabelHz_ && picturesSinceLabel_ >= kLabelPictures;
}

double SpectrumView::XOf(double hz) const {
  const double nyquist = Nyquist();
  const double logLow = std::log10(kLowestHz);
  return width() * (std::log10(hz) - logLow) / (std::log10(nyquist) - logLow);
}

int SpectrumView::RowOfPower(double power) {
  if (axis_.rows() != height()) axis_.SetAxis(height(), kFloorDb);
  return axis_.RowOf(power);
}

// Rows grow downward: in a view 240 px high, 0 dB is row 0, -60 dB row 120 and -120 dB row 240.
// That last one is just past the visible rows, so drawing code has to clip.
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
  ++picturesSinceLabel_;
  const bool traced = Trace();
  if (traced || markerHz_ != drawnMarkerHz_ || LabelDue()) Repaint();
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
  // The loudest bin of each column in power, then its row.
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
    const QPoint lp(x, RowOfPower(l));
    const QPoint pp(x, RowOfPower(p));
    // One pixel either way is the jitter of a steady signal's low skirts (the tone's phase in
    // the window moves them): only more than that is a new picture.
    changed =
        changed || std::abs(level_[x].y() - lp.y()) > 1 || std::abs(peak_[x].y() - pp.y()) > 1;
    fresh_[x] = lp;
    freshPeak_[x] = pp;
  }
  if (changed) {
    // Swapped, not copied: a copy would share the points, and the next picture's writes into
    // fresh_ would then copy them all again.
    std::swap(level_, fresh_);
    std::swap(peak_, freshPeak_);
  }
  return changed;
}

void SpectrumView::MakeBackdrop() {
  backdrop_ = QImage(size(), QImage::Format_RGB32);
  backdropNyquist_ = Nyquist();
  FillPicture(backdrop_, kBackground.rgb());
  QPainter p(&backdrop_);
  DrawGrid(p);
  p.end();
  WriteLabels();
}

void SpectrumView::DrawGrid(QPainter& p) const {
  const double nyquist = backdropNyquist_;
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

QRect SpectrumView::WriteLabels() {
  // The title and the frequency are part of the backdrop, as the other views' labels: text
  // drawn at every picture would cost more than the traces. Their band of rows is drawn again
  // (background, grid, text); the traces are written over it when it is painted.
  const QRect band(0, 0, backdrop_.width(),
                   std::min(backdrop_.height(), fontMetrics().height() + 8));
  const auto stride = static_cast<std::size_t>(backdrop_.bytesPerLine() / 4);
  std::fill_n(reinterpret_cast<QRgb*>(backdrop_.bits()), stride * band.height(), kBackground.rgb());
  QPainter p(&backdrop_);
  p.setClipRect(band);
  DrawGrid(p);
  p.setPen(kText);
  const QRect r = backdrop_.rect().adjusted(6, 4, -6, -4);
  p.drawText(r, Qt::AlignLeft | Qt::AlignTop,
             bands_ ? tr("Spectrum  1/3 octave, dBFS") : tr("Spectrum  dBFS, peak hold"));
  if (hzLabelHz_ > 0.0) {
    p.drawText(r, Qt::AlignRight | Qt::AlignTop,
               QStringLiteral("%1 Hz").arg(hzLabelHz_, 0, 'f', hzLabelHz_ < 100.0 ? 1 : 0));
  }
  return band;
}

QRegion SpectrumView::Show(bool label) {
  const int w = width();
  const int h = height();
  QRegion changed;
  changed_.Start(w, h);
  // Bars are painted whole, and so is everything they leave.
  if (shownBars_) changed += rect();
  shownBars_ = false;
  std::swap(previousPeak_, shownPeak_);
  std::swap(previousLevel_, shownLevel_);
  shownPeak_.Clear();
  shownLevel_.Clear();
  if (shownMarkerX_ >= 0) changed += QRect(shownMarkerX_, 0, 1, h);
  shownMarkerX_ = -1;

  if (analyser_ && analyser_->analyses() > 0) {
    if (bands_) {
      shownBars_ = true;
      changed += rect();
    } else {
      const auto columns = static_cast<int32_t>(std::min<qsizetype>(w, level_.size()));
      rows_.resize(static_cast<std::size_t>(columns));
      const std::pair<const QPolygon*, view::ColumnTrace*> traces[] = {{&peak_, &shownPeak_},
                                                                       {&level_, &shownLevel_}};
      for (const auto& [points, trace] : traces) {
        for (int32_t x = 0; x < columns; ++x) rows_[static_cast<std::size_t>(x)] = (*points)[x].y();
        trace->SetRows(rows_.data(), columns);
      }
    }
  }
  changed_.AddChanges(previousPeak_, shownPeak_);
  changed_.AddChanges(previousLevel_, shownLevel_);
  const double nyquist = Nyquist();
  if (markerHz_ >= kLowestHz && markerHz_ <= nyquist) {
    const int x = static_cast<int>(XOf(markerHz_));
    if (x >= 0 && x < w) {
      shownMarkerX_ = x;
      changed += QRect(x, 0, 1, h);
    }
  }
  drawnMarkerHz_ = markerHz_;
  if (label && markerHz_ != hzLabelHz_) {
    hzLabelHz_ = markerHz_;
    picturesSinceLabel_ = 0;
    changed += WriteLabels();
  }
  return changed + changed_.Region();
}

void SpectrumView::paintEvent(QPaintEvent* event) {
  if (BackdropStale()) {
    MakeBackdrop();
    // Show takes everything shown anew (a new backdrop is painted whole: its region is not needed).
    if (analyser_ && static_cast<int>(columnBins_.size()) != width()) Trace();
    Show(true);
  }
  const QRegion& dirty = event->region();
  const PaintTarget target = Target(picture_);
  uint32_t* pixels = target.pixels();
  const auto stride = static_cast<std::size_t>(target.stride());
  for (const QRect& part : dirty) {
    const QRect r = part & rect();
    if (r.isEmpty()) continue;
    backdropCopy_.Copy(backdrop_, pixels, target.stride(), r);
    if (shownBars_) {
      // By hand: a painter's fill this large is done on its threads.
      for (const QRect& bar : bars_) {
        const QRect b = bar.normalized() & r;
        for (int y = b.top(); y <= b.bottom(); ++y) {
          std::fill_n(pixels + static_cast<std::size_t>(y) * stride + b.left(), b.width(),
                      kLevel.rgb());
        }
      }
    }
    // The peak hold first, the level over it.
    shownPeak_.Draw(pixels, target.stride(), BoxOf(r), kPeak.rgb());
    shownLevel_.Draw(pixels, target.stride(), BoxOf(r), kLevel.rgb());
    if (shownMarkerX_ >= r.left() && shownMarkerX_ <= r.right()) {
      // Dashed: 4 pixels on, 2 off, over the traces.
      const QRgb colour = kMarker.rgb();
      for (int y = r.top(); y <= r.bottom(); ++y) {
        if (y % 6 < 4) pixels[static_cast<std::size_t>(y) * stride + shownMarkerX_] = colour;
      }
    }
  }
  target.Finish(*this, dirty);
}

}  // namespace tessimar::app
