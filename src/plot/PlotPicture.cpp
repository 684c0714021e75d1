#include "plot/PlotPicture.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "view/SpectrumAnalyser.h"

namespace tessimar::plot {
namespace {

const QColor kBackground(250, 250, 248);
const QColor kPanel(255, 255, 255);
const QColor kFrame(150, 150, 150);
const QColor kGrid(225, 225, 225);
const QColor kText(40, 40, 40);
const QColor kEnvelope(40, 110, 190);
const QColor kRms(120, 170, 230);
const QColor kCue(200, 40, 40);
const QColor kSpectrum(30, 90, 170);

constexpr double kLowestHz = 20.0;
constexpr float kFloorDb = -120.0F;
constexpr int kLeft = 64;  // px: room for the axis labels
constexpr int kRight = 16;
constexpr int kTitle = 30;
constexpr int kAxis = 20;  // px under a panel for its axis labels
constexpr int kGap = 10;
// Frames read at a time for the envelope (with four channels, 1 MiB of floats).
constexpr int64_t kFramesPerRead = int64_t{1} << 16;
// The largest analysis, 0.2 s at 163840 Hz and above (what 192 kHz gets): a header claiming a
// higher rate gets windows of fewer seconds rather than a bigger transform.
constexpr int32_t kLargestAnalysis = 32768;

// Colour of a level for the spectrogram: black through blue, magenta, orange to pale yellow.
QRgb HeatColour(float db) {
  const float t = std::clamp((db - kFloorDb) / -kFloorDb, 0.0F, 1.0F);
  struct Stop {
    float at;
    int r, g, b;
  };
  static constexpr Stop kStops[] = {{0.00F, 0, 0, 0},
                                    {0.35F, 20, 20, 120},
                                    {0.60F, 150, 30, 140},
                                    {0.80F, 240, 110, 30},
                                    {1.00F, 255, 250, 190}};
  for (std::size_t i = 1; i < std::size(kStops); ++i) {
    if (t <= kStops[i].at) {
      const Stop& a = kStops[i - 1];
      const Stop& b = kStops[i];
      const float u = (t - a.at) / (b.at - a.at);
      return qRgb(static_cast<int>(a.r + (b.r - a.r) * u), static_cast<int>(a.g + (b.g - a.g) * u),
                  static_cast<int>(a.b + (b.b - a.b) * u));
    }
  }
  return qRgb(255, 250, 190);
}

// A tick step of 1, 2 or 5 times a power of ten that leaves at least minSpan between ticks.
double NiceStep(double minSpan) {
  const double power = std::pow(10.0, std::floor(std::log10(minSpan)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= minSpan) return m * power;
  }
  return 10.0 * power;
}

QString SecondsText(double s, double step) {
  const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
  return QString::number(s, 'f', decimals) + QStringLiteral(" s");
}

QString HzText(double hz) {
  return hz >= 1000.0 ? QString::number(hz / 1000.0) + QStringLiteral("k") : QString::number(hz);
}

class Picture {
 public:
  explicit Picture(const PlotJob& job)
      : job_(job), image_(job.width, job.height, QImage::Format_RGB32), p_(&image_) {
    image_.fill(kBackground);
    QFont font = p_.font();
    font.setPixelSize(12);
    p_.setFont(font);
    duration_ = static_cast<double>(job.frames) / job.sampleRate;
    nyquist_ = job.sampleRate / 2.0;
  }

  QImage Draw(std::string& error) {
    // QImage gives a null image, not an exception, when its pixels cannot be had.
    if (image_.isNull()) {
      error = NoRoomText();
      return {};
    }
    const int plotWidth = job_.width - kLeft - kRight;
    const int usable = job_.height - kTitle - 3 * kAxis - 2 * kGap - 6;
    const int waveHeight = usable * 30 / 100;
    const int gramHeight = usable * 40 / 100;
    const int spectrumHeight = usable - waveHeight - gramHeight;
    const QRect wave(kLeft, kTitle, plotWidth, waveHeight);
    const QRect gram(kLeft, wave.bottom() + 1 + kAxis + kGap, plotWidth, gramHeight);
    const QRect spectrumArea(kLeft, gram.bottom() + 1 + kAxis + kGap, plotWidth, spectrumHeight);

    p_.setPen(kText);
    p_.drawText(QRect(kLeft, 0, plotWidth, kTitle), Qt::AlignLeft | Qt::AlignVCenter,
                QString::fromStdString(job_.title));
    if (!Envelope(wave) || !Spectra(gram, spectrumArea)) {
      p_.end();
      error = error_;
      return {};
    }
    TimeAxis(wave);
    TimeAxis(gram);
    Cues(wave, gram);
    p_.setPen(kFrame);
    p_.setBrush(Qt::NoBrush);
    for (const QRect& r : {wave, gram, spectrumArea}) p_.drawRect(r.adjusted(0, 0, -1, -1));
    p_.end();
    return image_;
  }

 private:
  std::string NoRoomText() const {
    return "not enough memory for a picture of " + std::to_string(job_.width) + "x" +
           std::to_string(job_.height) + " pixels";
  }

  double XOfSeconds(const QRect& r, double s) const {
    return r.left() + (s - job_.fromSeconds) / duration_ * r.width();
  }

  // What one pixel column holds of one channel.
  struct ColumnStats {
    float lo = 1.0F;
    float hi = -1.0F;
    double squares = 0.0;
    int64_t finite = 0;
    int64_t notFinite = 0;
  };

  // Frames from .. to - 1 of the stretch into stats (one per channel read), a bounded stretch
  // at a time. False after a failed read (error_ says why).
  bool Gather(int64_t from, int64_t to, ColumnStats* stats) {
    const int32_t channels = job_.channelsRead;
    for (int64_t at = from; at < to;) {
      const int64_t n = std::min(to - at, kFramesPerRead);
      if (!ReadFrames(at, n)) return false;
      for (int32_t c = 0; c < channels; ++c) {
        ColumnStats& s = stats[c];
        for (int64_t i = 0; i < n; ++i) {
          const float v = frames_[static_cast<std::size_t>(i * channels + c)];
          if (!std::isfinite(v)) {
            ++s.notFinite;
            continue;
          }
          ++s.finite;
          s.lo = std::min(s.lo, v);
          s.hi = std::max(s.hi, v);
          s.squares += static_cast<double>(v) * v;
        }
      }
      at += n;
    }
    return true;
  }

  bool ReadFrames(int64_t first, int64_t count) {
    error_ = job_.source->Read(first, count, frames_);
    if (error_.empty() && frames_.size() != static_cast<std::size_t>(count * job_.channelsRead)) {
      error_ = "the file gave fewer frames than asked for";
    }
    return error_.empty();
  }

  // Per pixel column and channel: the lowest and highest sample, and the RMS as a lighter band;
  // behind them, a column holding samples that are not finite is filled in kNotFiniteColour.
  bool Envelope(const QRect& r) {
    p_.fillRect(r, kPanel);
    const int32_t shown = job_.channelsRead;
    const double laneHeight = static_cast<double>(r.height()) / shown;
    const int width = r.width();
    for (int32_t c = 0; c < shown; ++c) {
      const double mid = r.top() + laneHeight * (c + 0.5);
      p_.setPen(kGrid);
      p_.drawLine(QPointF(r.left(), mid), QPointF(r.right(), mid));
    }
    std::vector<ColumnStats> stats(static_cast<std::size_t>(shown));
    for (int x = 0; x < width; ++x) {
      const int64_t from = job_.frames * x / width;
      const int64_t to = std::max(from + 1, job_.frames * (x + 1) / width);
      std::fill(stats.begin(), stats.end(), ColumnStats{});
      if (!Gather(from, std::min(to, job_.frames), stats.data())) return false;
      const double px = r.left() + x + 0.5;
      for (int32_t c = 0; c < shown; ++c) {
        const ColumnStats& s = stats[static_cast<std::size_t>(c)];
        const double mid = r.top() + laneHeight * (c + 0.5);
        const double half = laneHeight * 0.45;
        if (s.notFinite > 0) {
          p_.fillRect(QRectF(r.left() + x, r.top() + laneHeight * c, 1.0, laneHeight),
                      kNotFiniteColour);
        }
        if (s.finite == 0) continue;
        // Of the finite samples (all of the column's frames in an ordinary file).
        const double rms = std::sqrt(s.squares / static_cast<double>(s.finite));
        p_.setPen(kEnvelope);
        p_.drawLine(QPointF(px, mid - half * std::clamp(s.hi, -1.0F, 1.0F)),
                    QPointF(px, mid - half * std::clamp(s.lo, -1.0F, 1.0F)));
        p_.setPen(kRms);
        p_.drawLine(QPointF(px, mid - half * rms), QPointF(px, mid + half * rms));
      }
    }
    for (int32_t c = 0; c < shown; ++c) {
      const double mid = r.top() + laneHeight * (c + 0.5);
      p_.setPen(kText);
      const QString name = job_.channels == 2 ? (c == 0 ? QStringLiteral("L") : QStringLiteral("R"))
                                              : QStringLiteral("%1").arg(c + 1);
      p_.drawText(QRectF(r.left() - kLeft, mid - 8, kLeft - 6, 16),
                  Qt::AlignRight | Qt::AlignVCenter, name);
    }
    return true;
  }

  // The frames per analysis: 0.2 s of frames (a power of two), at most kLargestAnalysis
  // whatever rate the header claims.
  int32_t AnalysisSize() const {
    const double fifth = std::clamp(job_.sampleRate / 5.0, 64.0, double{kLargestAnalysis});
    return static_cast<int32_t>(std::bit_floor(static_cast<uint32_t>(fifth)));
  }

  // The spectrogram, one analysis per pixel column centred on it (about 0.2 s of frames), and
  // the mean of those analyses' power as the average spectrum. Each pixel's level is the
  // loudest bin it covers, converted to dB once for the pixel.
  bool Spectra(const QRect& gram, const QRect& spectrumArea) {
    const int32_t size = AnalysisSize();
    view::SpectrumAnalyser column(
        size, static_cast<int32_t>(std::min(job_.sampleRate, double{INT32_MAX})));
    const double binHz = job_.sampleRate / size;
    std::vector<double> mean(static_cast<std::size_t>(column.bins()), 0.0);
    int64_t analyses = 0;
    std::vector<float> stereo(static_cast<std::size_t>(size) * 2);
    QImage heat(gram.width(), gram.height(), QImage::Format_RGB32);
    if (heat.isNull()) {
      error_ = NoRoomText();
      return false;
    }
    const double logLow = std::log10(kLowestHz);
    const double logSpan = std::log10(nyquist_) - logLow;
    const int rows = gram.height();
    // The bins each pixel row covers, from the top (Nyquist) down.
    std::vector<std::pair<int32_t, int32_t>> rowBins(static_cast<std::size_t>(rows));
    const int32_t bins = column.bins();
    for (int y = 0; y < rows; ++y) {
      const double top = std::pow(10.0, logLow + logSpan * (rows - y) / rows);
      const double bottom = std::pow(10.0, logLow + logSpan * (rows - y - 1) / rows);
      const int32_t k0 = std::clamp(static_cast<int32_t>(std::lround(bottom / binHz)), 1, bins - 1);
      const int32_t k1 = std::clamp(static_cast<int32_t>(top / binHz), k0, bins - 1);
      rowBins[static_cast<std::size_t>(y)] = {k0, k1};
    }
    const int32_t channels = job_.channelsRead;
    const int32_t right = std::min(channels - 1, 1);  // mono: the one channel twice
    for (int x = 0; x < gram.width(); ++x) {
      const int64_t centre = static_cast<int64_t>((x + 0.5) * job_.frames / gram.width());
      // Kept inside the stretch where it is long enough: a window cut off by silence would
      // splash its edge over every frequency.
      int64_t start = centre - size / 2;
      if (job_.frames >= size) start = std::clamp<int64_t>(start, 0, job_.frames - size);
      const int64_t first = std::max<int64_t>(start, 0);
      const int64_t end = std::min<int64_t>(start + size, job_.frames);
      std::fill(stereo.begin(), stereo.end(), 0.0F);
      if (end > first) {
        if (!ReadFrames(first, end - first)) return false;
        for (int64_t f = first; f < end; ++f) {
          const std::size_t i = static_cast<std::size_t>(f - start) * 2;
          const std::size_t from = static_cast<std::size_t>((f - first) * channels);
          // A sample that is not finite would spread over every bin: it counts as silence here
          // (the waveform panel marks it).
          const float l = frames_[from];
          const float r = frames_[from + static_cast<std::size_t>(right)];
          stereo[i] = std::isfinite(l) ? l : 0.0F;
          stereo[i + 1] = std::isfinite(r) ? r : 0.0F;
        }
      }
      column.Analyse(stereo.data());
      const std::vector<double>& power = column.power();
      ++analyses;
      const double weight = 1.0 / static_cast<double>(analyses);
      for (std::size_t k = 0; k < mean.size(); ++k) mean[k] += (power[k] - mean[k]) * weight;
      for (int y = 0; y < rows; ++y) {
        const auto [k0, k1] = rowBins[static_cast<std::size_t>(y)];
        double v = power[static_cast<std::size_t>(k0)];
        for (int32_t k = k0 + 1; k <= k1; ++k) v = std::max(v, power[static_cast<std::size_t>(k)]);
        reinterpret_cast<QRgb*>(heat.scanLine(y))[x] = HeatColour(view::SpectrumAnalyser::ToDb(v));
      }
    }
    p_.drawImage(gram.topLeft(), heat);
    FrequencyAxis(gram);

    p_.fillRect(spectrumArea, kPanel);
    auto xOf = [&](double hz) {
      return spectrumArea.left() + spectrumArea.width() * (std::log10(hz) - logLow) / logSpan;
    };
    auto yOf = [&](float db) {
      return spectrumArea.top() +
             spectrumArea.height() * static_cast<double>(std::clamp(db, kFloorDb, 0.0F)) / kFloorDb;
    };
    p_.setPen(kGrid);
    for (float db = -20.0F; db > kFloorDb; db -= 20.0F) {
      p_.drawLine(QPointF(spectrumArea.left(), yOf(db)), QPointF(spectrumArea.right(), yOf(db)));
    }
    for (double hz : {100.0, 1000.0, 10000.0, 100000.0}) {
      if (hz < nyquist_)
        p_.drawLine(QPointF(xOf(hz), spectrumArea.top()), QPointF(xOf(hz), spectrumArea.bottom()));
    }
    QPolygonF line;
    for (int x = 0; x < spectrumArea.width(); ++x) {
      const double f0 = std::pow(10.0, logLow + logSpan * x / spectrumArea.width());
      const double f1 = std::pow(10.0, logLow + logSpan * (x + 1) / spectrumArea.width());
      const int32_t k0 = std::clamp(static_cast<int32_t>(std::lround(f0 / binHz)), 1, bins - 1);
      const int32_t k1 = std::clamp(static_cast<int32_t>(f1 / binHz), k0, bins - 1);
      double v = mean[static_cast<std::size_t>(k0)];
      for (int32_t k = k0 + 1; k <= k1; ++k) v = std::max(v, mean[static_cast<std::size_t>(k)]);
      line.append(QPointF(spectrumArea.left() + x + 0.5, yOf(view::SpectrumAnalyser::ToDb(v))));
    }
    p_.setPen(QPen(kSpectrum, 1.2));
    p_.setRenderHint(QPainter::Antialiasing, true);
    p_.drawPolyline(line);
    p_.setRenderHint(QPainter::Antialiasing, false);
    p_.setPen(kText);
    for (float d = 0.0F; d > kFloorDb; d -= 20.0F) {
      p_.drawText(QRectF(spectrumArea.left() - kLeft, yOf(d) - 8, kLeft - 6, 16),
                  Qt::AlignRight | Qt::AlignVCenter,
                  QStringLiteral("%1 dB").arg(static_cast<int>(d)));
    }
    for (double hz :
         {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0, 50000.0}) {
      if (hz <= nyquist_) {
        p_.drawText(QRectF(xOf(hz) - 30, spectrumArea.bottom() + 2, 60, kAxis - 2), Qt::AlignCenter,
                    HzText(hz));
      }
    }
    p_.drawText(
        QRect(spectrumArea.left() + 6, spectrumArea.top() + 4, spectrumArea.width() - 12, 16),
        Qt::AlignRight | Qt::AlignTop, QStringLiteral("average spectrum, dBFS"));
    return true;
  }

  // Hz labels at the left of the spectrogram.
  void FrequencyAxis(const QRect& r) {
    const double logLow = std::log10(kLowestHz);
    const double logSpan = std::log10(nyquist_) - logLow;
    p_.setPen(kText);
    for (double hz : {20.0, 100.0, 1000.0, 10000.0, 100000.0}) {
      if (hz > nyquist_) continue;
      const double y = r.bottom() - r.height() * (std::log10(hz) - logLow) / logSpan;
      p_.drawText(QRectF(r.left() - kLeft, y - 8, kLeft - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                  HzText(hz) + QStringLiteral(" Hz"));
    }
  }

  void TimeAxis(const QRect& r) {
    const double step = NiceStep(duration_ * 90.0 / r.width());
    const double first = std::ceil(job_.fromSeconds / step) * step;
    p_.setPen(kText);
    for (double s = first; s <= job_.fromSeconds + duration_ + 1e-9; s += step) {
      const double x = XOfSeconds(r, s);
      p_.drawLine(QPointF(x, r.bottom() + 1), QPointF(x, r.bottom() + 4));
      p_.drawText(QRectF(x - 45, r.bottom() + 3, 90, kAxis - 3), Qt::AlignCenter,
                  SecondsText(s, step));
    }
  }

  // A line at every cue inside the stretch, its label at the top where it does not run into the
  // one before.
  void Cues(const QRect& wave, const QRect& gram) {
    const QFontMetrics metrics(p_.font());
    double labelEnd = -1e9;
    for (const PlotCue& cue : job_.cues) {
      if (cue.seconds < job_.fromSeconds || cue.seconds > job_.fromSeconds + duration_) continue;
      const double x = XOfSeconds(wave, cue.seconds);
      p_.setPen(QPen(kCue, 1, Qt::DashLine));
      p_.drawLine(QPointF(x, wave.top()), QPointF(x, wave.bottom()));
      p_.drawLine(QPointF(x, gram.top()), QPointF(x, gram.bottom()));
      if (cue.label.empty()) continue;
      const QString text = QString::fromStdString(cue.label);
      const int w = metrics.horizontalAdvance(text);
      if (x + 3 < labelEnd || x + 3 + w > wave.right()) continue;
      p_.fillRect(QRectF(x + 2, wave.top() + 2, w + 4, metrics.height()),
                  QColor(255, 255, 255, 220));
      p_.setPen(kCue);
      p_.drawText(QPointF(x + 4, wave.top() + 2 + metrics.ascent()), text);
      labelEnd = x + 3 + w + 8;
    }
  }

  const PlotJob& job_;
  std::vector<float> frames_;  // the last read, kFramesPerRead frames at most
  std::string error_;          // of the failed read
  QImage image_;
  QPainter p_;
  double duration_ = 0.0;
  double nyquist_ = 0.0;
};

}  // namespace

QImage DrawPlot(const PlotJob& job, std::string& error) { return Picture(job).Draw(error); }

}  // namespace tessimar::plot
