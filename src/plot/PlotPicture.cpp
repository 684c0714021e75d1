// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/PlotPicture.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plot/ColumnSpectrum.h"
#include "plot/StretchFrames.h"
#include "plot/TickStep.h"

namespace tessimar::plot {
namespace {

const QColor kBackground(250, 250, 248);
const QColor kPanel(255, 255, 255);
const QColor kFrame(150, 150, 150);
const QColor kBarFrame(110, 110, 110);  // the colour bar's outline, apart from the panels' frames
const QColor kGrid(225, 225, 225);
const QColor kText(40, 40, 40);
const QColor kEnvelope(40, 110, 190);
const QColor kRms(120, 170, 230);
const QColor kCue(200, 40, 40);
const QColor kSpectrum(30, 90, 170);

constexpr double kLowestHz = 20.0;
constexpr float kFloorDb = -120.0F;
constexpr float kSilenceDb = -200.0F;
constexpr int kLeft = 64;   // px: room for the axis labels
constexpr int kRight = 72;  // px: room for the spectrogram's colour bar and its labels
constexpr int kTitle = 30;
constexpr int kAxis = 20;  // px under a panel for its axis labels
constexpr int kGap = 22;   // px above the second and third panels, for their captions
constexpr int kBarWidth = 12;
// Frames of a pixel column's envelope taken from the stretch at a time.
constexpr int64_t kEnvelopeFrames = int64_t{1} << 16;
// The largest analysis, 0.2 s at 163840 Hz and above (what 192 kHz gets): a header claiming a
// higher rate gets windows of fewer seconds rather than a bigger transform.
constexpr int32_t kLargestAnalysis = 32768;
// The largest signal block analysed whole (the measurement multitone's at 192 kHz).
constexpr int64_t kLargestBlock = 262144;

float ToDb(double power) {
  return power > 1e-20 ? static_cast<float>(10.0 * std::log10(power)) : kSilenceDb;
}

// Colour of a level for the spectrogram: black through blue, magenta, orange to pale yellow,
// from kFloorDb to 0 dBFS.
QRgb HeatColourOf(float db) {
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

// The heat colours in steps of 0.1 dB from kFloorDb to 0 dBFS, looked up per pixel.
class HeatColours {
 public:
  HeatColours() {
    for (std::size_t i = 0; i < colours_.size(); ++i) {
      colours_[i] = HeatColourOf(kFloorDb + static_cast<float>(i) / kStepsPerDb);
    }
  }
  QRgb operator()(float db) const {
    const float at = std::clamp((db - kFloorDb) * kStepsPerDb, 0.0F, kLast);
    return colours_[static_cast<std::size_t>(at + 0.5F)];
  }

 private:
  static constexpr float kStepsPerDb = 10.0F;
  static constexpr float kLast = -kFloorDb * kStepsPerDb;
  std::array<QRgb, static_cast<std::size_t>(-kFloorDb* kStepsPerDb) + 1> colours_{};
};

// Shows just enough decimals to tell neighbouring ticks apart: none for a step of 1 s or more, one
// for 0.5, two for 0.05.
QString SecondsText(double s, double step) {
  const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
  return QString::number(s, 'f', decimals) + QStringLiteral(" s");
}

QString HzText(double hz) {
  return hz >= 1000.0 ? QString::number(hz / 1000.0) + QStringLiteral(" kHz")
                      : QString::number(hz) + QStringLiteral(" Hz");
}

class Picture {
 public:
  explicit Picture(const PlotJob& job)
      : job_(job),
        stretch_(*job.source, job.frames, job.channelsRead),
        image_(job.width, job.height, QImage::Format_RGB32),
        p_(&image_) {
    image_.fill(kBackground);
    QFont font = p_.font();
    font.setPixelSize(12);
    p_.setFont(font);
    duration_ = static_cast<double>(job.frames) / job.sampleRate;
    nyquist_ = job.sampleRate / 2.0;
    logLow_ = std::log10(kLowestHz);
    logSpan_ = std::log10(nyquist_) - logLow_;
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
    const QFontMetrics metrics(p_.font());
    p_.drawText(
        QRect(kLeft, 0, plotWidth, kTitle), Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(QString::fromStdString(job_.title), Qt::ElideMiddle, plotWidth * 3 / 5));
    if (!Walk(wave, gram) || !AverageSpectrum(spectrumArea)) {
      p_.end();
      error = error_;
      return {};
    }
    WaveScale(wave);
    FrequencyAxis(gram);
    ColourBar(gram);
    TimeAxis(wave);
    TimeAxis(gram);
    Cues(wave, gram);
    Caption(wave, kTitle, plotWidth * 2 / 5 - 8,
            QStringLiteral("waveform: amplitude, full scale = 1"));
    Caption(gram, kGap, plotWidth,
            QStringLiteral("spectrogram: frequency in Hz over time in s, level in dBFS") +
                AnalysisText());
    Caption(spectrumArea, kGap, plotWidth, SpectrumCaption());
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

  // Times are counted from the file's start: with fromSeconds 10 and a duration of 5, 12.5 s falls
  // in the middle of r.
  double XOfSeconds(const QRect& r, double s) const {
    return r.left() + (s - job_.fromSeconds) / duration_ * r.width();
  }

  // A panel's caption, right-aligned in the band of `room` pixels above it, cut to `width`.
  void Caption(const QRect& panel, int room, int width, const QString& text) {
    p_.setPen(kText);
    const QFontMetrics metrics(p_.font());
    p_.drawText(QRect(panel.left(), panel.top() - room, panel.width(), room),
                Qt::AlignRight | Qt::AlignVCenter, metrics.elidedText(text, Qt::ElideRight, width));
  }

  // How long the analyses are, and that they are the signal's own block when they are.
  QString AnalysisText() const {
    return ofBlock_ ? QStringLiteral(" (%1-frame analyses: the signal's block)").arg(analysisSize_)
                    : QStringLiteral(" (%1-frame analyses)").arg(analysisSize_);
  }

  QString SpectrumCaption() const {
    QString text = QStringLiteral("average spectrum: level in dBFS over frequency in Hz");
    if (job_.smoothOctaves > 0.0) {
      text += job_.smoothOctaves < 0.5 ? QStringLiteral(", in 1/3-octave bands")
                                       : QStringLiteral(", in octave bands");
    }
    return text + AnalysisText();
  }

  // What one pixel column holds of one channel.
  struct ColumnStats {
    float lo = 1.0F;
    float hi = -1.0F;
    double squares = 0.0;
    int64_t finite = 0;
    int64_t notFinite = 0;
  };

  // The frames per spectrogram analysis: 0.2 s of frames (a power of two), at most
  // kLargestAnalysis whatever rate the header claims.
  int32_t AnalysisSize() const {
    const double fifth = std::clamp(job_.sampleRate / 5.0, 64.0, double{kLargestAnalysis});
    return static_cast<int32_t>(std::bit_floor(static_cast<uint32_t>(fifth)));
  }

  // The spectrogram window of pixel column x of `columns`, centred on it: its first frame
  // (before the stretch's start where the stretch is shorter than the window).
  int64_t WindowStart(int x, int columns, int32_t size) const {
    const int64_t centre = static_cast<int64_t>((x + 0.5) * job_.frames / columns);
    // Kept inside the stretch where it is long enough: a window cut off by silence would splash
    // its edge over every frequency.
    int64_t start = centre - size / 2;
    if (job_.frames >= size) start = std::clamp<int64_t>(start, 0, job_.frames - size);
    return start;
  }

  // The signal's own block as the analysis size, where the file names one longer than the
  // usual analysis and the stretch holds a whole one; else 0.
  int32_t BlockSize(int32_t usual) const {
    const int64_t block = job_.blockFrames;
    if (block <= usual || block > kLargestBlock || block > job_.frames ||
        !std::has_single_bit(static_cast<uint64_t>(block))) {
      return 0;
    }
    return static_cast<int32_t>(block);
  }

  // One walk through the stretch from its start to its end, pixel column by pixel column: the
  // spectrogram's analysis centred on the column (into the heat picture, the column's level of
  // each pixel row the loudest bin it covers, converted to dB once for the pixel; its power
  // into the average spectrum), then the column's frames for the waveform envelope. With the
  // signal's own block as the analysis, any window of a block's length has the same spectrum:
  // a column whose window lies less than a quarter of a block after the last one analysed shows
  // that one's again. False after a failed read (error_ says why).
  bool Walk(const QRect& wave, const QRect& gram) {
    const int32_t usual = AnalysisSize();
    const int32_t block = BlockSize(usual);
    const int32_t size = block > 0 ? block : usual;
    analysisSize_ = size;
    ofBlock_ = block > 0;
    ColumnSpectrum column(size);
    QImage heat(gram.width(), gram.height(), QImage::Format_RGB32);
    if (!column.ok() || heat.isNull()) {
      error_ = NoRoomText();
      return false;
    }
    const int32_t bins = column.bins();
    binHz_ = job_.sampleRate / size;
    noiseBandwidth_ = column.noiseBandwidth();
    mean_.assign(static_cast<std::size_t>(bins), 0.0);
    const int rows = gram.height();
    // The bins each pixel row covers, from the top (Nyquist) down.
    std::vector<std::pair<int32_t, int32_t>> rowBins(static_cast<std::size_t>(rows));
    for (int y = 0; y < rows; ++y) {
      const double top = std::pow(10.0, logLow_ + logSpan_ * (rows - y) / rows);
      const double bottom = std::pow(10.0, logLow_ + logSpan_ * (rows - y - 1) / rows);
      const int32_t k0 =
          std::clamp(static_cast<int32_t>(std::lround(bottom / binHz_)), 1, bins - 1);
      const int32_t k1 = std::clamp(static_cast<int32_t>(top / binHz_), k0, bins - 1);
      rowBins[static_cast<std::size_t>(y)] = {k0, k1};
    }
    const int32_t channels = job_.channelsRead;
    const int32_t right = std::min(channels - 1, 1);  // mono: the one channel twice

    p_.fillRect(wave, kPanel);
    const int32_t shown = channels;
    const double laneHeight = static_cast<double>(wave.height()) / shown;
    p_.setPen(kGrid);
    for (int32_t c = 0; c < shown; ++c) {
      for (double at : {0.05, 0.5, 0.95}) {
        const double y = wave.top() + laneHeight * (c + at);
        p_.drawLine(QPointF(wave.left(), y), QPointF(wave.right(), y));
      }
    }
    std::vector<ColumnStats> stats(static_cast<std::size_t>(shown));
    const HeatColours heatColour;
    const int columns = gram.width();
    const int64_t frames = job_.frames;
    const int64_t reuse = block / 4;  // frames a block's window may move and show the same
    int64_t analysedStart = 0;
    int64_t analyses = 0;
    for (int x = 0; x < columns; ++x) {
      const int64_t from = frames * x / columns;
      const int64_t to = std::min(frames, std::max(from + 1, frames * (x + 1) / columns));
      const int64_t start = WindowStart(x, columns, size);
      if (analyses > 0 && start - analysedStart < reuse) {
        for (int y = 0; y < rows; ++y) {
          QRgb* line = reinterpret_cast<QRgb*>(heat.scanLine(y));
          line[x] = line[x - 1];
        }
      } else {
        const int64_t first = std::max<int64_t>(start, 0);
        const int64_t end = std::min<int64_t>(start + size, frames);
        const float* window = stretch_.Get(first, end - first, std::min(first, from));
        if (window == nullptr) {
          error_ = stretch_.error();
          return false;
        }
        column.Analyse(window, channels, 0, right, static_cast<int32_t>(first - start),
                       static_cast<int32_t>(end - first));
        analysedStart = start;
        ++analyses;
        const std::vector<float>& power = column.power();
        for (std::size_t k = 0; k < mean_.size(); ++k) mean_[k] += power[k];
        for (int y = 0; y < rows; ++y) {
          const auto [k0, k1] = rowBins[static_cast<std::size_t>(y)];
          float v = power[static_cast<std::size_t>(k0)];
          for (int32_t k = k0 + 1; k <= k1; ++k) {
            v = std::max(v, power[static_cast<std::size_t>(k)]);
          }
          reinterpret_cast<QRgb*>(heat.scanLine(y))[x] = heatColour(ToDb(v));
        }
      }

      // The envelope, a bounded piece at a time; frames the next column's window needs are kept.
      const int64_t nextFirst =
          x + 1 < columns ? std::max<int64_t>(WindowStart(x + 1, columns, size), 0) : to;
      std::fill(stats.begin(), stats.end(), ColumnStats{});
      for (int64_t at = from; at < to;) {
        const int64_t n = std::min(to - at, kEnvelopeFrames);
        const float* piece = stretch_.Get(at, n, std::min(at, nextFirst));
        if (piece == nullptr) {
          error_ = stretch_.error();
          return false;
        }
        Gather(piece, n, stats.data());
        at += n;
      }
      DrawEnvelopeColumn(wave, x, laneHeight, stats);
    }
    p_.drawImage(gram.topLeft(), heat);
    for (double& m : mean_) m /= static_cast<double>(analyses);
    return true;
  }

  // n frames of the column into stats (one per channel read). Kept in locals through the loop:
  // the compiler cannot tell that stats and frames do not overlap.
  void Gather(const float* frames, int64_t n, ColumnStats* stats) const {
    const int32_t channels = job_.channelsRead;
    for (int32_t c = 0; c < channels; ++c) {
      ColumnStats& s = stats[c];
      float lo = s.lo;
      float hi = s.hi;
      double squares = s.squares;
      int64_t notFinite = 0;
      const float* v = frames + c;
      for (int64_t i = 0; i < n; ++i, v += channels) {
        const float x = *v;
        if (!std::isfinite(x)) {
          ++notFinite;
          continue;
        }
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        squares += static_cast<double>(x) * x;
      }
      s.lo = lo;
      s.hi = hi;
      s.squares = squares;
      s.notFinite += notFinite;
      s.finite += n - notFinite;
    }
  }

  // Per channel: the lowest and highest sample, and the RMS as a lighter band; behind them, a
  // column holding samples that are not finite is filled in kNotFiniteColour.
  void DrawEnvelopeColumn(const QRect& r, int x, double laneHeight,
                          const std::vector<ColumnStats>& stats) {
    const double px = r.left() + x + 0.5;
    for (std::size_t c = 0; c < stats.size(); ++c) {
      const ColumnStats& s = stats[c];
      const double mid = r.top() + laneHeight * (static_cast<double>(c) + 0.5);
      const double half = laneHeight * 0.45;
      if (s.notFinite > 0) {
        p_.fillRect(
            QRectF(r.left() + x, r.top() + laneHeight * static_cast<double>(c), 1.0, laneHeight),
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

  // Each lane's name at the far left and its amplitude scale beside the panel: 1, 0 and -1 of
  // full scale (the grid lines), where the lane is tall enough for three labels.
  void WaveScale(const QRect& r) {
    const int32_t shown = job_.channelsRead;
    const double laneHeight = static_cast<double>(r.height()) / shown;
    p_.setPen(kText);
    for (int32_t c = 0; c < shown; ++c) {
      const double mid = r.top() + laneHeight * (c + 0.5);
      const QString name = job_.channels == 2 ? (c == 0 ? QStringLiteral("L") : QStringLiteral("R"))
                                              : QStringLiteral("%1").arg(c + 1);
      p_.drawText(QRectF(4, mid - 8, 20, 16), Qt::AlignLeft | Qt::AlignVCenter, name);
      const double half = laneHeight * 0.45;
      const bool all = laneHeight >= 48;
      for (const auto& [value, text] :
           {std::pair{1.0, QStringLiteral("1")}, std::pair{0.0, QStringLiteral("0")},
            std::pair{-1.0, QStringLiteral("-1")}}) {
        if (value != 0.0 && !all) continue;
        const double y = mid - half * value;
        p_.drawLine(QPointF(r.left() - 4, y), QPointF(r.left() - 1, y));
        // 1 just below its line and -1 just above it, so that neighbouring lanes' labels stay
        // apart.
        const double top = value > 0.0 ? y - 3 : value < 0.0 ? y - 13 : y - 8;
        p_.drawText(QRectF(24, top, kLeft - 30, 16), Qt::AlignRight | Qt::AlignVCenter, text);
      }
    }
  }

  // Beside the spectrogram: its colours from 0 dBFS at the top to kFloorDb at the bottom, with
  // a label every 20 dB where there is room for them.
  void ColourBar(const QRect& gram) {
    const HeatColours heatColour;
    const int x0 = gram.right() + 1 + 10;
    const int h = gram.height();
    for (int y = 0; y < h; ++y) {
      const float db = kFloorDb * static_cast<float>(y) / static_cast<float>(std::max(1, h - 1));
      p_.setPen(QColor::fromRgb(heatColour(db)));
      p_.drawLine(x0, gram.top() + y, x0 + kBarWidth - 1, gram.top() + y);
    }
    p_.setPen(kBarFrame);
    p_.setBrush(Qt::NoBrush);
    p_.drawRect(QRect(x0 - 1, gram.top() - 1, kBarWidth + 1, h + 1));
    p_.setPen(kText);
    const int step = h / 6 >= 14 ? 20 : h / 3 >= 14 ? 40 : 120;
    for (int db = 0; db >= static_cast<int>(kFloorDb); db -= step) {
      const double y = gram.top() + (h - 1) * static_cast<double>(db) / kFloorDb;
      p_.drawLine(QPointF(x0 + kBarWidth, y), QPointF(x0 + kBarWidth + 3, y));
      p_.drawText(QRectF(x0 + kBarWidth + 5, y - 8, kRight - kBarWidth - 16, 16),
                  Qt::AlignLeft | Qt::AlignVCenter, QString::number(db));
    }
    // The unit above the bar, in the band of the spectrogram's caption.
    p_.drawText(QRectF(x0 - 4, gram.top() - kGap, kRight - 8, kGap - 2),
                Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("dBFS"));
  }

  // The average spectrum: per pixel the loudest bin it covers, or with smoothing the power in a
  // band of job_.smoothOctaves around the pixel's frequency (the bins' powers summed, the edge
  // bins in part, over the window's noise bandwidth: a sine inside the band reads at its level),
  // converted to dB once for the pixel.
  bool AverageSpectrum(const QRect& area) {
    const int32_t bins = static_cast<int32_t>(mean_.size());
    p_.fillRect(area, kPanel);
    auto xOf = [&](double hz) {
      return area.left() + area.width() * (std::log10(hz) - logLow_) / logSpan_;
    };
    auto yOf = [&](float db) {
      return area.top() +
             area.height() * static_cast<double>(std::clamp(db, kFloorDb, 0.0F)) / kFloorDb;
    };
    p_.setPen(kGrid);
    for (float db = -20.0F; db > kFloorDb; db -= 20.0F) {
      p_.drawLine(QPointF(area.left(), yOf(db)), QPointF(area.right(), yOf(db)));
    }
    for (double hz : {100.0, 1000.0, 10000.0, 100000.0}) {
      if (hz < nyquist_) p_.drawLine(QPointF(xOf(hz), area.top()), QPointF(xOf(hz), area.bottom()));
    }
    // Prefix sums of the bins' powers: bin k covers k - 0.5 .. k + 0.5 bins.
    std::vector<double> below;
    if (job_.smoothOctaves > 0.0) {
      below.resize(static_cast<std::size_t>(bins) + 1, 0.0);
      for (int32_t k = 0; k < bins; ++k) {
        below[static_cast<std::size_t>(k) + 1] =
            below[static_cast<std::size_t>(k)] + mean_[static_cast<std::size_t>(k)];
      }
    }
    // The power from 0 Hz up to the frequency `at` bins (the last bin in part).
    auto powerBelow = [&](double at) {
      const double u = std::clamp(at + 0.5, 0.0, static_cast<double>(bins));
      const auto k = static_cast<std::size_t>(u);
      const double part = k < static_cast<std::size_t>(bins) ? mean_[k] * (u - k) : 0.0;
      return below[k] + part;
    };
    const double halfBand = std::pow(2.0, job_.smoothOctaves / 2.0);
    QPolygonF line;
    const int width = area.width();
    for (int x = 0; x < width; ++x) {
      double v = 0.0;
      if (job_.smoothOctaves > 0.0) {
        const double centre = std::pow(10.0, logLow_ + logSpan_ * (x + 0.5) / width);
        v = (powerBelow(centre * halfBand / binHz_) - powerBelow(centre / halfBand / binHz_)) /
            noiseBandwidth_;
      } else {
        const double f0 = std::pow(10.0, logLow_ + logSpan_ * x / width);
        const double f1 = std::pow(10.0, logLow_ + logSpan_ * (x + 1) / width);
        const int32_t k0 = std::clamp(static_cast<int32_t>(std::lround(f0 / binHz_)), 1, bins - 1);
        const int32_t k1 = std::clamp(static_cast<int32_t>(f1 / binHz_), k0, bins - 1);
        v = mean_[static_cast<std::size_t>(k0)];
        for (int32_t k = k0 + 1; k <= k1; ++k) v = std::max(v, mean_[static_cast<std::size_t>(k)]);
      }
      line.append(QPointF(area.left() + x + 0.5, yOf(ToDb(v))));
    }
    p_.setPen(QPen(kSpectrum, 1.2));
    p_.setRenderHint(QPainter::Antialiasing, true);
    p_.drawPolyline(line);
    p_.setRenderHint(QPainter::Antialiasing, false);
    p_.setPen(kText);
    for (float d = 0.0F; d > kFloorDb; d -= 20.0F) {
      p_.drawText(QRectF(area.left() - kLeft, yOf(d) - 8, kLeft - 6, 16),
                  Qt::AlignRight | Qt::AlignVCenter,
                  QStringLiteral("%1 dB").arg(static_cast<int>(d)));
    }
    // Frequency ticks, each label where it does not run into the one before.
    const QFontMetrics metrics(p_.font());
    double labelEnd = -1e9;
    for (double hz :
         {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0, 50000.0}) {
      if (hz > nyquist_) continue;
      const QString text = HzText(hz);
      const double half = metrics.horizontalAdvance(text) / 2.0 + 3.0;
      const double x = xOf(hz);
      if (x - half < labelEnd) continue;
      p_.drawText(QRectF(x - half, area.bottom() + 2, 2 * half, kAxis - 2), Qt::AlignCenter, text);
      labelEnd = x + half;
    }
    return true;
  }

  // Hz labels at the left of the spectrogram.
  void FrequencyAxis(const QRect& r) {
    p_.setPen(kText);
    for (double hz : {20.0, 100.0, 1000.0, 10000.0, 100000.0}) {
      if (hz > nyquist_) continue;
      const double y = r.bottom() - r.height() * (std::log10(hz) - logLow_) / logSpan_;
      p_.drawText(QRectF(r.left() - kLeft, y - 8, kLeft - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                  HzText(hz));
    }
  }

  void TimeAxis(const QRect& r) {
    // Ticks are at least 90 px apart, the width of a label's box, so labels do not overlap. Ten
    // seconds over 1120 px asks for 0.8 s and gets 1 s.
    const double step = NiceStep(duration_ * 90.0 / r.width());
    // The first multiple of step inside the stretch: from 2.3 s with a step of 0.5 it is 2.5. The
    // small allowance in the loop keeps a tick at the very end despite rounding in the repeated
    // sums.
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
      // A skipped label leaves labelEnd alone, so a later one can still fit. A 40 px label at x =
      // 100 sets it to 151, and the next label needs x of 148 or more.
      if (x + 3 < labelEnd || x + 3 + w > wave.right()) continue;
      p_.fillRect(QRectF(x + 2, wave.top() + 2, w + 4, metrics.height()),
                  QColor(255, 255, 255, 220));
      p_.setPen(kCue);
      p_.drawText(QPointF(x + 4, wave.top() + 2 + metrics.ascent()), text);
      labelEnd = x + 3 + w + 8;
    }
  }

  const PlotJob& job_;
  StretchFrames stretch_;
  std::string error_;  // of the failed read
  QImage image_;
  QPainter p_;
  double duration_ = 0.0;
  double nyquist_ = 0.0;
  double logLow_ = 0.0;   // log10 of the lowest frequency drawn
  double logSpan_ = 0.0;  // decades from there to Nyquist
  int32_t analysisSize_ = 0;
  bool ofBlock_ = false;  // the analyses are the signal's own block
  // The average spectrum: mean power per bin, the bins' width and the analysis's noise
  // bandwidth.
  std::vector<double> mean_;
  double binHz_ = 1.0;
  double noiseBandwidth_ = 1.5;
};

}  // namespace

QImage DrawPlot(const PlotJob& job, std::string& error) { return Picture(job).Draw(error); }

}  // namespace tessimar::plot
