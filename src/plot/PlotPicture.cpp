/*
 * Draws a plot job into an image of three stacked panels: waveform envelope, spectrogram and
 * average spectrum. DrawPlot builds one Picture for the job and calls Draw once, which works out
 * the panel rectangles and paints the parts in turn with one shared painter. The spectrogram and
 * the average spectrum come from the same pass over the samples, so one method fills both panels.
 * Panel contents go down before cue lines and frames, which a later fill would cover. The pen is
 * painter state left over from the step before, so each step sets its own.
 */
#include "plot/PlotPicture.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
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

// A log axis has no zero, so it starts here; the Nyquist frequency must lie above it for the axis
// to have a positive span.
constexpr double kLowestHz = 20.0;
// Both the black end of the colour scale and the bottom edge of the average spectrum.
constexpr float kFloorDb = -120.0F;
constexpr int kLeft = 64;  // px: room for the axis labels
constexpr int kRight = 16;
constexpr int kTitle = 30;
constexpr int kAxis = 20;  // px under a panel for its axis labels
constexpr int kGap = 10;

// Colour of a level for the spectrogram: black through blue, magenta, orange to pale yellow.
QRgb HeatColour(float db) {
  // Maps the floor to 0 and 0 dB to 1, holding levels outside that range at the ends: -60 dB gives
  // 0.5.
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
  // Blends linearly between the two stops around t. At t = 0.5 they are 0.35 and 0.60, so u = 0.6
  // and the colour is about (98, 26, 132).
  for (std::size_t i = 1; i < std::size(kStops); ++i) {
    if (t <= kStops[i].at) {
      const Stop& a = kStops[i - 1];
      const Stop& b = kStops[i];
      const float u = (t - a.at) / (b.at - a.at);
      return qRgb(static_cast<int>(a.r + (b.r - a.r) * u), static_cast<int>(a.g + (b.g - a.g) * u),
                  static_cast<int>(a.b + (b.b - a.b) * u));
    }
  }
  // The last stop takes t = 1, so only a level that is not a number gets here.
  return qRgb(255, 250, 190);
}

// A tick step of 1, 2 or 5 times a power of ten that leaves at least minSpan between ticks.
double NiceStep(double minSpan) {
  // The power of ten at or below minSpan. For 0.8 it is 0.1; steps 0.1, 0.2 and 0.5 are too small,
  // so the result is 1.
  const double power = std::pow(10.0, std::floor(std::log10(minSpan)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= minSpan) return m * power;
  }
  return 10.0 * power;
}

// Shows just enough decimals to tell neighbouring ticks apart: none for a step of 1 s or more, one
// for 0.5, two for 0.05.
QString SecondsText(double s, double step) {
  const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
  return QString::number(s, 'f', decimals) + QStringLiteral(" s");
}

QString HzText(double hz) {
  return hz >= 1000.0 ? QString::number(hz / 1000.0) + QStringLiteral("k") : QString::number(hz);
}

// Paints one job, once: Draw ends the painter, so it cannot be called again. The job is held by
// reference and must outlive the object. It needs at least one frame and one channel and a
// positive sample rate, since the drawing divides by the duration and the channel count.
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

  QImage Draw() {
    const int plotWidth = job_.width - kLeft - kRight;
    // What the title, three label strips, two gaps and a 6 px bottom margin leave for the panels.
    // A height of 800 leaves 684, split into 205, 273 and 206; the last panel takes what the
    // integer divisions drop.
    const int usable = job_.height - kTitle - 3 * kAxis - 2 * kGap - 6;
    const int waveHeight = usable * 30 / 100;
    const int gramHeight = usable * 40 / 100;
    const int spectrumHeight = usable - waveHeight - gramHeight;
    const QRect wave(kLeft, kTitle, plotWidth, waveHeight);
    // QRect's bottom() is the last row inside the rectangle, hence the + 1 to reach the first row
    // below it.
    const QRect gram(kLeft, wave.bottom() + 1 + kAxis + kGap, plotWidth, gramHeight);
    const QRect spectrumArea(kLeft, gram.bottom() + 1 + kAxis + kGap, plotWidth, spectrumHeight);

    p_.setPen(kText);
    p_.drawText(QRect(kLeft, 0, plotWidth, kTitle), Qt::AlignLeft | Qt::AlignVCenter,
                QString::fromStdString(job_.title));
    Envelope(wave);
    Spectra(gram, spectrumArea);
    TimeAxis(wave);
    TimeAxis(gram);
    Cues(wave, gram);
    p_.setPen(kFrame);
    p_.setBrush(Qt::NoBrush);
    // An outline one pixel wide reaches one pixel past the rectangle's size, so it is shrunk to
    // stay on the panel's own edge pixels.
    for (const QRect& r : {wave, gram, spectrumArea}) p_.drawRect(r.adjusted(0, 0, -1, -1));
    // Ended before the image is copied out, so that the copy is not taken from an image still
    // being painted on.
    p_.end();
    return image_;
  }

 private:
  // Times are counted from the file's start: with fromSeconds 10 and a duration of 5, 12.5 s falls
  // in the middle of r.
  double XOfSeconds(const QRect& r, double s) const {
    return r.left() + (s - job_.fromSeconds) / duration_ * r.width();
  }

  // Per pixel column and channel: the lowest and highest sample, and the RMS as a lighter band.
  void Envelope(const QRect& r) {
    p_.fillRect(r, kPanel);
    // Channels beyond the fourth are not drawn; each lane would become too thin.
    const int32_t shown = std::min(job_.channels, 4);
    const double laneHeight = static_cast<double>(r.height()) / shown;
    const int width = r.width();
    for (int32_t c = 0; c < shown; ++c) {
      const double mid = r.top() + laneHeight * (c + 0.5);
      const double half = laneHeight * 0.45;
      p_.setPen(kGrid);
      p_.drawLine(QPointF(r.left(), mid), QPointF(r.right(), mid));
      for (int x = 0; x < width; ++x) {
        // Neighbouring columns share their boundary, so no frame is skipped or counted twice when
        // there are at least as many frames as columns. With fewer, the max gives each column one
        // frame and frames repeat.
        const int64_t from = job_.frames * x / width;
        const int64_t to = std::max(from + 1, job_.frames * (x + 1) / width);
        float lo = 1.0F;
        float hi = -1.0F;
        double squares = 0.0;
        for (int64_t i = from; i < to && i < job_.frames; ++i) {
          const float v = job_.samples[i * job_.channels + c];
          lo = std::min(lo, v);
          hi = std::max(hi, v);
          squares += static_cast<double>(v) * v;
        }
        // The starting values are crossed on purpose; they stay so only if the column had no
        // usable sample.
        if (hi < lo) continue;
        const double rms = std::sqrt(squares / static_cast<double>(to - from));
        const double px = r.left() + x + 0.5;
        p_.setPen(kEnvelope);
        p_.drawLine(QPointF(px, mid - half * std::clamp(hi, -1.0F, 1.0F)),
                    QPointF(px, mid - half * std::clamp(lo, -1.0F, 1.0F)));
        p_.setPen(kRms);
        p_.drawLine(QPointF(px, mid - half * rms), QPointF(px, mid + half * rms));
      }
      p_.setPen(kText);
      const QString name = job_.channels == 2 ? (c == 0 ? QStringLiteral("L") : QStringLiteral("R"))
                                              : QStringLiteral("%1").arg(c + 1);
      p_.drawText(QRectF(r.left() - kLeft, mid - 8, kLeft - 6, 16),
                  Qt::AlignRight | Qt::AlignVCenter, name);
    }
  }

  // The spectrogram, one analysis per pixel column centred on it (about 0.2 s of frames), and
  // the mean of those analyses as the average spectrum.
  void Spectra(const QRect& gram, const QRect& spectrumArea) {
    const int32_t size = view::SpectrumAnalyser::SizeFor(job_.sampleRate);
    view::SpectrumAnalyser column(size, job_.sampleRate);
    view::SpectrumAnalyser average(size, job_.sampleRate);
    average.SetAveraging(0);
    std::vector<float> stereo(static_cast<std::size_t>(column.size()) * 2);
    QImage heat(gram.width(), gram.height(), QImage::Format_RGB32);
    const double logLow = std::log10(kLowestHz);
    const double logSpan = std::log10(nyquist_) - logLow;
    const int rows = gram.height();
    // The bins each pixel row covers, from the top (Nyquist) down.
    std::vector<std::pair<int32_t, int32_t>> rowBins(static_cast<std::size_t>(rows));
    const int32_t bins = column.bins();
    for (int y = 0; y < rows; ++y) {
      const double top = std::pow(10.0, logLow + logSpan * (rows - y) / rows);
      const double bottom = std::pow(10.0, logLow + logSpan * (rows - y - 1) / rows);
      // Bins are evenly spaced but rows are logarithmic, so low rows share a bin and high rows
      // span several. With bins 5 Hz apart, a row from 1000 to 1026 Hz takes bins 200 to 205.
      // Holding k1 at k0 or above gives every row a bin, and bin 0 (DC) is left out.
      const int32_t k0 =
          std::clamp(static_cast<int32_t>(std::lround(bottom / column.binHz())), 1, bins - 1);
      const int32_t k1 = std::clamp(static_cast<int32_t>(top / column.binHz()), k0, bins - 1);
      rowBins[static_cast<std::size_t>(y)] = {k0, k1};
    }
    // With more than two channels, only the first two are analysed.
    const int32_t right = std::min(job_.channels - 1, 1);  // mono: the one channel twice
    for (int x = 0; x < gram.width(); ++x) {
      const int64_t centre = static_cast<int64_t>((x + 0.5) * job_.frames / gram.width());
      // Kept inside the stretch where it is long enough: a window cut off by silence would
      // splash its edge over every frequency.
      int64_t start = centre - column.size() / 2;
      // A window centred on frame 44 would start before the stretch and is moved to start at 0. A
      // stretch shorter than the window keeps its centring and is filled out with zeros below.
      if (job_.frames >= column.size())
        start = std::clamp<int64_t>(start, 0, job_.frames - column.size());
      for (int32_t i = 0; i < column.size(); ++i) {
        const int64_t f = start + i;
        const bool inside = f >= 0 && f < job_.frames;
        stereo[static_cast<std::size_t>(i) * 2] = inside ? job_.samples[f * job_.channels] : 0.0F;
        stereo[static_cast<std::size_t>(i) * 2 + 1] =
            inside ? job_.samples[f * job_.channels + right] : 0.0F;
      }
      column.Analyse(stereo.data());
      average.Analyse(stereo.data());
      const std::vector<float>& db = column.levelDb();
      for (int y = 0; y < rows; ++y) {
        const auto [k0, k1] = rowBins[static_cast<std::size_t>(y)];
        // The loudest bin stands for the row, so a narrow tone is not lost among quiet neighbours.
        float v = db[static_cast<std::size_t>(k0)];
        for (int32_t k = k0 + 1; k <= k1; ++k) v = std::max(v, db[static_cast<std::size_t>(k)]);
        reinterpret_cast<QRgb*>(heat.scanLine(y))[x] = HeatColour(v);
      }
    }
    p_.drawImage(gram.topLeft(), heat);
    FrequencyAxis(gram);

    p_.fillRect(spectrumArea, kPanel);
    // The same log scale as the spectrogram's rows, laid sideways: with Nyquist at 22050 Hz, 1000
    // Hz lies about 0.56 of the way across.
    auto xOf = [&](double hz) {
      return spectrumArea.left() + spectrumArea.width() * (std::log10(hz) - logLow) / logSpan;
    };
    // 0 dB is the top edge and the floor the bottom; -30 dB lies a quarter of the way down.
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
    const std::vector<float>& db = average.levelDb();
    for (int x = 0; x < spectrumArea.width(); ++x) {
      // Each pixel column covers f0 to f1 and takes its loudest bin, chosen as for the spectrogram
      // rows.
      const double f0 = std::pow(10.0, logLow + logSpan * x / spectrumArea.width());
      const double f1 = std::pow(10.0, logLow + logSpan * (x + 1) / spectrumArea.width());
      const int32_t k0 =
          std::clamp(static_cast<int32_t>(std::lround(f0 / average.binHz())), 1, bins - 1);
      const int32_t k1 = std::clamp(static_cast<int32_t>(f1 / average.binHz()), k0, bins - 1);
      float v = db[static_cast<std::size_t>(k0)];
      for (int32_t k = k0 + 1; k <= k1; ++k) v = std::max(v, db[static_cast<std::size_t>(k)]);
      line.append(QPointF(spectrumArea.left() + x + 0.5, yOf(v)));
    }
    p_.setPen(QPen(kSpectrum, 1.2));
    p_.setRenderHint(QPainter::Antialiasing, true);
    p_.drawPolyline(line);
    // Smoothing is for the curve alone; ticks and cue lines drawn later stay sharp.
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
  }

  // Hz labels at the left of the spectrogram.
  void FrequencyAxis(const QRect& r) {
    // Must match the scale in Spectra, or the labels would no longer sit beside their rows.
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
  // Must stay declared before p_: the painter is opened on the finished image and is destroyed
  // before it.
  QImage image_;
  QPainter p_;
  double duration_ = 0.0;
  double nyquist_ = 0.0;
};

}  // namespace

QImage DrawPlot(const PlotJob& job) { return Picture(job).Draw(); }

}  // namespace tessimar::plot
