// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/AnalysisReport.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace tessimar::plot {
namespace {

using analyse::AnalysedSignal;
using analyse::AnalysisResult;

// Paints an analysis result through a QPainter as a page of title, figures and plots, and gives
// the same figures as lines of text. Both entry points choose their work by the result's signal,
// so a result reaches only the figure and paint functions of its own kind. A paint function finds
// the range of its data, turns it into an Axis and builds a Chart, which draws its panel, caption
// and grid at once; the data follows, and Finish puts the frame on top. The painter is shared
// throughout, so its font must be set before a Chart is built, because the chart measures its
// margins with it.
const QColor kBackground(250, 250, 248);
const QColor kPanel(255, 255, 255);
const QColor kFrame(150, 150, 150);
const QColor kGrid(228, 228, 228);
const QColor kText(40, 40, 40);
const QColor kTrace(30, 90, 170);
const QColor kMark(200, 40, 40);  // the delay, a figure's level drawn across a plot
const QColor kBar(90, 140, 200);
const QColor kProduct(210, 100, 30);
// The 2nd .. 5th harmonics.
const std::array<QColor, 4> kHarmonicColours = {QColor(30, 90, 170), QColor(210, 100, 30),
                                                QColor(40, 150, 70), QColor(150, 60, 160)};

// The lowest level any plot shows (dB): the quietest figures the analyses give stay above it.
constexpr double kFloorDb = -180.0;

// v with the given decimals; a value that rounds to zero is written "0", never "-0.000", as the
// command's summary writes it.
QString Fixed(double v, int decimals) {
  // Holds 47 characters; a longer number is cut by snprintf rather than overrunning.
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  // The sign is dropped only when the rest consists of zeros and the point. Fixed(-0.0004, 3)
  // prints "-0.000" and returns "0.000", decimals kept, while "-0.001" contains a 1 and keeps its
  // sign. "-inf" does not match either and passes through.
  if (text[0] == '-' && std::strspn(text + 1, "0.") == std::strlen(text + 1)) {
    return QString::fromLatin1(text + 1);
  }
  return QString::fromLatin1(text);
}

// The arguments go straight to snprintf, so each must have exactly the type its conversion names;
// callers cast frame counts to long long for %lld and pass strings as const char*. Text beyond 255
// bytes is cut. The result is read as UTF-8, so strings handed in should be UTF-8 as well.
QString Printf(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return QString::fromUtf8(text);
}

QString Ordinal(int k) {
  switch (k) {
    case 2: return QStringLiteral("2nd");
    case 3: return QStringLiteral("3rd");
    default: return QStringLiteral("%1th").arg(k);
  }
}

// A level for the text, "silent" for digital silence (-inf).
QString LevelText(double db, const char* unit) {
  return std::isfinite(db) ? Printf("%.2f %s", db, unit) : QStringLiteral("silent");
}

// The measuring band cannot reach past half the sample rate, so the upper limit printed in the
// figures is the lower of the two.
double BandHighHz(double rate) { return std::min(analyse::kBandHighHz, 0.5 * rate); }

// An RMS level in dBFS as volts, dBu and dBV through the calibration, as the summary words it.
QString VoltsText(double volts, double dbfs) {
  // Taken out first because -inf dBFS would come out as 0 uV with infinite dBu and dBV.
  if (!std::isfinite(dbfs)) return QStringLiteral("silent");
  // `volts` is the voltage that stands for 0 dBFS and must be above zero for the logarithms below.
  // With 2 V and -60 dBFS, v is 0.002, written "2 mV (-51.76 dBu, -53.98 dBV)".
  const double v = volts * std::pow(10.0, dbfs / 20.0);
  const double scale = v >= 1.0 ? 1.0 : (v >= 1e-3 ? 1e3 : 1e6);
  const char* unit = v >= 1.0 ? "V" : (v >= 1e-3 ? "mV" : "uV");
  // 0 dBu is the square root of 0.6 V, about 0.7746 V, and 0 dBV is 1 V; the calibration's own
  // level in either unit is added to the dBFS figure.
  return Printf("%.4g %s (%.2f dBu, %.2f dBV)", v * scale, unit,
                dbfs + 20.0 * std::log10(volts / 0.7745966692414834),
                dbfs + 20.0 * std::log10(volts));
}

// A pair's reference amplitude in dBFS: the high tone for the sidebands, the sum of the two
// tones' amplitudes for the difference tones.
double ProductReferenceDbfs(const analyse::TwoToneReading& r) {
  if (r.method == analyse::ImdMethod::kSidebands) return r.highDbfs;
  // The levels are turned back to amplitudes before adding, since decibels cannot be summed. Two
  // tones of -12 dBFS each have amplitudes of about 0.251, together 0.502, which gives about -5.98
  // dBFS.
  return 20.0 * std::log10(std::pow(10.0, r.lowDbfs / 20.0) + std::pow(10.0, r.highDbfs / 20.0));
}

// The recording and what it holds, for the title's second line.
QString SignalText(const AnalysisResult& a) {
  // Reads only the part of the result that belongs to its signal. Frame counts divided by the rate
  // are seconds. A value outside the enumeration falls out of the switch and gives an empty text.
  switch (a.signal) {
    case AnalysedSignal::kSweep: {
      const SweepShape& s = a.sweep.shape;
      return Printf("synchronized sweep %.3f .. %.3f Hz, %.3f s, lead-in %.3f s, %.0f Hz", s.f1,
                    s.f2, static_cast<double>(s.sweepFrames) / a.rate,
                    static_cast<double>(s.leadFrames) / a.rate, a.rate);
    }
    case AnalysedSignal::kTone:
      return Printf("steady tone of %.3f Hz, %.0f Hz; read %.3f s from %.3f s", a.expectedHz,
                    a.rate, static_cast<double>(a.tone.frames) / a.rate,
                    static_cast<double>(a.tone.firstFrame) / a.rate);
    case AnalysedSignal::kTwoTone:
      return Printf("%s pair %lld Hz + %lld Hz, %.0f Hz; read %.0f s from %.3f s",
                    a.pairName.c_str(), static_cast<long long>(a.twoTone.lowHz),
                    static_cast<long long>(a.twoTone.highHz), a.rate,
                    static_cast<double>(a.twoTone.frames) / a.rate,
                    static_cast<double>(a.twoTone.firstFrame) / a.rate);
    case AnalysedSignal::kMultitone:
      return Printf(
          "measurement multitone, %zu tones in blocks of %lld frames, %.0f Hz; read %lld blocks "
          "from %.3f s",
          a.multitone.tones.size(), static_cast<long long>(a.multitone.blockFrames), a.rate,
          static_cast<long long>(a.multitone.blocks),
          static_cast<double>(a.multitone.firstFrame) / a.rate);
    case AnalysedSignal::kNoise: return Printf("nothing on either channel, %.0f Hz", a.rate);
    case AnalysedSignal::kCrosstalk:
      return Printf("a steady tone on channel %d, nothing on channel %d, %.0f Hz", a.drivenChannel,
                    a.channel, a.rate);
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// A plot: a frame with a grid, its axes' ticks and labels, a caption naming what it shows and
// the units, and data drawn in data coordinates, clipped to the frame.

struct Axis {
  // The two ends must differ, because Chart::Map divides by their distance, and on a log axis both
  // must be above zero.
  double lo = 0.0;
  double hi = 1.0;
  bool log = false;
};

// A tick step of 1, 2 or 5 times a power of ten that leaves at least minSpan between ticks.
double NiceStep(double minSpan) {
  // minSpan must be above zero for the logarithm. The power of ten is the one at or below it: 3
  // gives 1, and of 1, 2, 5 the first that suffices is 5; 0.03 gives 0.01 and a step of 0.05.
  const double power = std::pow(10.0, std::floor(std::log10(minSpan)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= minSpan) return m * power;
  }
  // Reached only when rounding leaves ten times the power just short of minSpan.
  return 10.0 * power;
}

// A tick's text: as short as the step allows ("0.5", "20", "-120").
QString TickText(double v, double step) {
  // A step of 0.5 has -log10 of about 0.3 and gets one decimal; 0.05 gets two. The 1e-9 keeps a
  // step of 0.1 at one decimal when its logarithm comes out a hair above 1.
  const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  return Fixed(v, decimals);
}

// Hz on a log axis: "20", "500", "2k", "20k".
QString HzTickText(double hz) {
  return hz >= 1000.0 ? QString::number(hz / 1000.0) + QStringLiteral("k") : QString::number(hz);
}

// A range for levels spanning lo .. hi with a margin, ends on whole multiples of `grain`, at
// least minSpan wide, never below kFloorDb.
Axis LevelAxis(double lo, double hi, double grain, double minSpan) {
  // Callers that found no finite value arrive here with lo at +infinity and hi at -infinity. A
  // plain -1 .. 1 lets the empty chart still be drawn with a usable scale.
  if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) {
    lo = -1.0;
    hi = 1.0;
  }
  const double margin = std::max(0.05 * (hi - lo), 0.02 * minSpan);
  Axis a{std::floor((lo - margin) / grain) * grain, std::ceil((hi + margin) / grain) * grain};
  // Widens one grain at a time, downwards first, and upwards only if that was not enough. Levels
  // of -0.1 .. 0.1 with grain 0.5 and minSpan 2 start as -0.5 .. 0.5, become -1 .. 0.5, then -1 ..
  // 1.
  while (a.hi - a.lo < minSpan) {
    a.lo -= grain;
    if (a.hi - a.lo < minSpan) a.hi += grain;
  }
  // Done after the widening, so the floor wins over minSpan. Raising lo may carry it past hi, so
  // hi is then put at least one grain above it and the axis keeps a positive height.
  a.lo = std::max(a.lo, kFloorDb);
  a.hi = std::max(a.hi, a.lo + grain);
  return a;
}

// A log-frequency range around lo .. hi Hz, out to the 1-2-5 ticks beyond them.
Axis FrequencyAxis(double lo, double hi) {
  // At least 1 Hz keeps the logarithms defined, and a hi of at least one and a half times lo keeps
  // the two ends from falling on the same tick.
  lo = std::max(lo, 1.0);
  hi = std::max(hi, lo * 1.5);
  auto below = [](double hz) {
    // The 1e-9 slack here and in the comparisons makes a frequency that is itself a tick count as
    // one: log10(1000) may come out slightly below 3, which would otherwise pick the decade of
    // 100. A range of 30 .. 12000 Hz becomes 20 .. 20000 Hz.
    const double decade = std::pow(10.0, std::floor(std::log10(hz) + 1e-9));
    double best = decade;
    for (double m : {2.0, 5.0}) {
      if (m * decade <= hz * (1.0 + 1e-9)) best = m * decade;
    }
    return best;
  };
  auto above = [](double hz) {
    const double decade = std::pow(10.0, std::floor(std::log10(hz) + 1e-9));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
      if (m * decade >= hz * (1.0 - 1e-9)) return m * decade;
    }
    return 10.0 * decade;
  };
  return Axis{below(lo), above(hi), true};
}

// One plot on a borrowed painter. Construction settles the geometry and draws the background, so
// data must be drawn after it and Finish called last. Callers may also draw on the painter
// themselves, using X, Y and inner to place things and Clipped to stay within the frame.
class Chart {
 public:
  // outer: all the chart's room, its caption above and tick labels left and below included.
  Chart(QPainter& p, const QRect& outer, const QString& caption, const QString& xUnit, Axis x,
        Axis y)
      : p_(p), x_(x), y_(y), xUnit_(xUnit) {
    const QFontMetrics m(p.font());
    const int line = m.height();
    // The left margin fits a tick label as wide as "-0000.0". The rectangle starts with no size;
    // setRight and setBottom then move only their own edges, leaving the corner where it is and
    // one text line below for the x labels.
    inner_ = QRect(outer.left() + m.horizontalAdvance(QStringLiteral("-0000.0")) + 8,
                   outer.top() + line + 4, 0, 0);
    inner_.setRight(outer.right() - m.horizontalAdvance(QStringLiteral("00k")) / 2 - 2);
    inner_.setBottom(outer.bottom() - line - 4);
    p_.fillRect(inner_, kPanel);
    p_.setPen(kText);
    p_.drawText(QRect(outer.left(), outer.top(), outer.width(), line),
                Qt::AlignLeft | Qt::AlignVCenter,
                m.elidedText(caption, Qt::ElideRight, outer.width()));
    Grid();
  }

  const QRect& inner() const { return inner_; }

  // Values outside the axis are not held back but map to pixels beyond the frame, so whatever is
  // drawn from them relies on Clipped to be cut off.
  double X(double v) const { return Map(x_, v, inner_.left(), inner_.right()); }
  // Runs from bottom to top because painter coordinates grow downwards: y_.lo lands on the bottom
  // edge and y_.hi on the top.
  double Y(double v) const { return Map(y_, v, inner_.bottom(), inner_.top()); }
  // For bars and stems, which need an end inside the frame: a level under the axis, -inf included,
  // lands on the bottom edge and one above it on the top edge.
  double YClamped(double v) const {
    return std::clamp(Y(v), static_cast<double>(inner_.top()),
                      static_cast<double>(inner_.bottom()));
  }

  // A line through the points (data coordinates), clipped to the frame.
  void Line(const std::vector<QPointF>& points, const QColor& colour, double width = 1.5) {
    // Points are mapped without clamping, so a line that leaves the range keeps its true slope up
    // to the edge where the clip cuts it.
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(points.size()));
    for (const QPointF& q : points) line.append(QPointF(X(q.x()), Y(q.y())));
    Clipped([&] {
      p_.setPen(QPen(colour, width));
      p_.drawPolyline(line);
    });
  }

  // A horizontal dashed line at level y across the frame, labelled at its right end.
  void Level(double y, const QString& label, const QColor& colour) {
    Clipped([&] {
      p_.setPen(QPen(colour, 1.2, Qt::DashLine));
      p_.drawLine(QPointF(inner_.left(), Y(y)), QPointF(inner_.right(), Y(y)));
      const QFontMetrics m(p_.font());
      const int w = m.horizontalAdvance(label);
      const double top = Y(y) - m.height() - 1 < inner_.top() ? Y(y) + 1 : Y(y) - m.height() - 1;
      // A nearly opaque white patch keeps the label readable over the data and over its own grid
      // lines.
      p_.fillRect(QRectF(inner_.right() - w - 6, top, w + 4, m.height()),
                  QColor(255, 255, 255, 210));
      p_.setPen(colour);
      p_.drawText(QRectF(inner_.right() - w - 4, top, w, m.height()), Qt::AlignCenter, label);
    });
  }

  // Runs draw with the painter clipped to the frame and antialiased.
  template <typename Draw>
  void Clipped(Draw draw) {
    // Saving and restoring confines the clip, the antialiasing and whatever pen or brush `draw`
    // sets. Inside, the frame replaces the page's clip; restore brings the page's clip back, which
    // text drawn outside the frame depends on.
    p_.save();
    p_.setClipRect(inner_);
    p_.setRenderHint(QPainter::Antialiasing, true);
    draw();
    p_.restore();
  }

  void Finish() {
    p_.setPen(kFrame);
    // Without this, a brush left set on the painter would fill the rectangle and cover the data.
    p_.setBrush(Qt::NoBrush);
    // An outlined rectangle extends one pixel beyond its width and height, so it is made one
    // smaller to stay on inner_.
    p_.drawRect(inner_.adjusted(0, 0, -1, -1));
  }

 private:
  static double Map(const Axis& a, double v, double from, double to) {
    // u is the fraction of the way from lo to hi. On a log axis of 20 .. 20000 Hz, 200 Hz is one
    // decade out of three, so u is 1/3. The 1e-300 gives zero or negative values a finite place
    // far left of the frame instead of -inf or NaN.
    const double u = a.log ? (std::log10(std::max(v, 1e-300)) - std::log10(a.lo)) /
                                 (std::log10(a.hi) - std::log10(a.lo))
                           : (v - a.lo) / (a.hi - a.lo);
    return from + u * (to - from);
  }

  // Grid lines and tick labels of both axes; the x axis's unit at its right end.
  void Grid() {
    const QFontMetrics m(p_.font());
    const int line = m.height();
    // Vertical: as many ticks as room for their labels.
    std::vector<std::pair<double, QString>> xTicks;
    if (x_.log) {
      // Starts at the decade at or below lo, so the first candidates may lie outside the axis and
      // are dropped by the test below. For 20 .. 20000, the decade of 10 offers 10, 20 and 50, and
      // 10 is refused; the slack keeps 20 and 20000 themselves.
      for (double decade = std::pow(10.0, std::floor(std::log10(x_.lo))); decade <= x_.hi;
           decade *= 10.0) {
        for (double mult : {1.0, 2.0, 5.0}) {
          const double hz = mult * decade;
          if (hz >= x_.lo * (1 - 1e-9) && hz <= x_.hi * (1 + 1e-9)) {
            xTicks.emplace_back(hz, HzTickText(hz));
          }
        }
      }
    } else {
      // (hi - lo) * 80 / width is the stretch of data under 80 pixels, so linear ticks stand at
      // least that far apart. Over 800 px, 0 .. 24000 Hz asks for 2400 and gets a step of 5000.
      const double step = NiceStep((x_.hi - x_.lo) * 80.0 / std::max(1, inner_.width()));
      // Begins at the first multiple of the step inside the axis. The 1e-9 at both ends keeps a
      // tick that falls exactly on an end from being lost to rounding.
      for (double v = std::ceil(x_.lo / step - 1e-9) * step; v <= x_.hi + 1e-9 * step; v += step) {
        xTicks.emplace_back(v, TickText(v, step));
      }
    }
    const int unitWidth = m.horizontalAdvance(xUnit_) + 8;
    // The right edge of the last label written, begun far to the left so that no label is held
    // back before one has been drawn.
    double labelEnd = -1e9;
    for (const auto& [v, text] : xTicks) {
      const double x = X(v);
      p_.setPen(kGrid);
      p_.drawLine(QPointF(x, inner_.top()), QPointF(x, inner_.bottom()));
      const double half = m.horizontalAdvance(text) / 2.0 + 3.0;
      // The grid line is drawn before this test, so a tick whose label would touch the previous
      // one or enter the unit's place loses only its text.
      if (x - half < labelEnd || x + half > inner_.right() - unitWidth) continue;
      p_.setPen(kText);
      p_.drawText(QRectF(x - half, inner_.bottom() + 3, 2 * half, line), Qt::AlignCenter, text);
      labelEnd = x + half;
    }
    p_.setPen(kText);
    p_.drawText(QRectF(inner_.right() - unitWidth, inner_.bottom() + 3, unitWidth, line),
                Qt::AlignRight | Qt::AlignVCenter, xUnit_);
    // Horizontal: a tick every 1-2-5 step that leaves two lines between labels.
    const double step = NiceStep((y_.hi - y_.lo) * 2.2 * line / std::max(1, inner_.height()));
    for (double v = std::ceil(y_.lo / step - 1e-9) * step; v <= y_.hi + 1e-9 * step; v += step) {
      const double y = Y(v);
      p_.setPen(kGrid);
      p_.drawLine(QPointF(inner_.left(), y), QPointF(inner_.right(), y));
      p_.setPen(kText);
      // The box ends 4 px left of the frame and the text is aligned to that side, so its 196 px of
      // width only has to be ample.
      p_.drawText(QRectF(inner_.left() - 200, y - line / 2.0, 196, line),
                  Qt::AlignRight | Qt::AlignVCenter, TickText(v, step));
    }
  }

  // Borrowed, so the painter must outlive the chart.
  QPainter& p_;
  Axis x_;
  Axis y_;
  QString xUnit_;
  // The frame in pixels without caption and tick labels; right() and bottom() are its last pixels,
  // as usual for a QRect.
  QRect inner_;
};

// ---------------------------------------------------------------------------------------------
// The figures.

QStringList SweepFigures(const AnalysisResult& a) {
  // The byte arrays behind the constData() pointers are temporaries that live until the whole
  // return expression has been evaluated, so Printf may read them here; keeping such a pointer in
  // a variable first would leave it dangling.
  const analyse::SweepReading& r = a.sweepReading;
  const SweepShape& s = a.sweep.shape;
  return {Printf("delay: %lld frames (%s), %s ms", static_cast<long long>(r.delayFrames),
                 Fixed(r.delayFine, 3).toLatin1().constData(),
                 Fixed(1000.0 * r.delayFine / a.rate, 4).toLatin1().constData()),
          Printf("gain: %+.3f dB at %s", r.gainAt1kDb,
                 s.f1 <= 1000.0 && s.f2 >= 1000.0 ? "1 kHz" : "F1"),
          Printf("impulse: %.1f dB above the rest of the deconvolution", r.prominenceDb)};
}

// The band is printed through BandHighHz, so at low sample rates the line names the limit that the
// rate allows.
QStringList ToneFigures(const AnalysisResult& a) {
  const analyse::ToneReading& r = a.tone;
  return {Printf("frequency: %.4f Hz", r.hz),
          Printf("level: %.3f dBFS (the whole stretch %.3f dBFS)", r.levelDbfs, r.rmsDbfs),
          Printf("THD: %.2f dB (%.5f %%)", r.thdDb, r.thdPercent),
          Printf("THD+N: %.2f dB (%.5f %%), %.0f Hz .. %.0f Hz%s", r.thdnDb, r.thdnPercent,
                 analyse::kBandLowHz, BandHighHz(a.rate), r.aWeighted ? ", A-weighted" : "")};
}

QStringList TwoToneFigures(const AnalysisResult& a) {
  const analyse::TwoToneReading& r = a.twoTone;
  QStringList lines = {Printf("tones: %.3f dBFS and %.3f dBFS", r.lowDbfs, r.highDbfs)};
  // The sideband method yields one ratio, over the high tone; otherwise the second and third order
  // figures follow on lines of their own, making four lines instead of two.
  if (r.method == analyse::ImdMethod::kSidebands) {
    lines << Printf("IMD: %.2f dB (%.5f %%), sidebands fh +- n fl, n = 1 .. 4, over fh", r.imdDb,
                    r.imdPercent);
  } else {
    lines << Printf("IMD: %.2f dB (%.5f %%), difference tones over A1 + A2", r.imdDb, r.imdPercent)
          << Printf("d2: %.2f dB (%.5f %%)", r.d2Db, r.d2Percent)
          << Printf("d3: %.2f dB (%.5f %%)", r.d3Db, r.d3Percent);
  }
  return lines;
}

QStringList MultitoneFigures(const AnalysisResult& a) {
  const analyse::MultitoneReading& r = a.multitone;
  return {Printf("between the tones: %.2f dB (%.5f %%) of the tones' power, %.0f Hz .. %.0f Hz",
                 r.betweenDb, r.betweenPercent, analyse::kBandLowHz, BandHighHz(a.rate))};
}

QStringList QuietFigures(const AnalysisResult& a) {
  QStringList lines;
  // A crosstalk result carries a noise reading too, so its line comes first and the noise lines
  // below serve both signals.
  if (a.signal == AnalysedSignal::kCrosstalk) {
    const analyse::CrosstalkReading& c = a.crosstalk;
    lines << Printf("crosstalk: %s at %.4f Hz (channel %d at %.3f dBFS), phase %+.2f degrees",
                    LevelText(c.crosstalkDb, "dB").toUtf8().constData(), c.hz, a.drivenChannel,
                    c.drivenDbfs, c.degrees);
  }
  const analyse::NoiseReading& n = a.noise;
  lines << Printf("noise: %s in %.0f Hz .. %.0f Hz, %s A-weighted, peak %s",
                  LevelText(n.bandDbfs, "dBFS").toUtf8().constData(), analyse::kBandLowHz,
                  BandHighHz(a.rate), LevelText(n.weightedDbfs, "dBFS").toUtf8().constData(),
                  LevelText(n.peakDbfs, "dBFS").toUtf8().constData());
  // Zero or less means no calibration here. The test also keeps VoltsText from taking the
  // logarithm of such a value.
  if (a.calibrationVolts > 0.0) {
    lines << Printf("noise: %s, %s A-weighted (--calibration %.6g V)",
                    VoltsText(a.calibrationVolts, n.bandDbfs).toUtf8().constData(),
                    VoltsText(a.calibrationVolts, n.weightedDbfs).toUtf8().constData(),
                    a.calibrationVolts);
  }
  return lines;
}

// ---------------------------------------------------------------------------------------------
// The plots of each signal, into `room` (below the title and the figures).

// Splits room into columns x rows cells with a gap between them.
QRect Cell(const QRect& room, int columns, int rows, int column, int row, int gap) {
  // The gaps are taken off before dividing. A room 1000 px wide with two columns and a gap of 30
  // gives cells of 485 px, the second starting 515 px in; pixels left over by the integer division
  // stay unused at the right and bottom.
  const int w = (room.width() - (columns - 1) * gap) / columns;
  const int h = (room.height() - (rows - 1) * gap) / rows;
  return QRect(room.left() + column * (w + gap), room.top() + row * (h + gap), w, h);
}

template <typename T, typename F>
void MinMax(std::span<const T> items, F value, double& lo, double& hi) {
  // Only widens the range it is given, so the caller sets the start: kNone and -kNone for an empty
  // range, or a level that must be in view. Several calls may add to one range. Infinite and NaN
  // values are skipped; if nothing finite comes, the range stays inverted and LevelAxis falls
  // back.
  for (const T& item : items) {
    const double v = value(item);
    if (!std::isfinite(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
}

// The start for a minimum, with its negative for a maximum: the first finite value replaces both.
constexpr double kNone = std::numeric_limits<double>::infinity();

// Fills a two by two grid: gain and phase above, harmonics and impulse below. `points`, lo and hi
// are reused from plot to plot and must be reset before each.
void PaintSweep(QPainter& p, const QRect& room, int gap, const AnalysisResult& a) {
  const analyse::SweepReading& r = a.sweepReading;
  const std::span<const analyse::ResponsePoint> response(r.response);
  // Shared by the three frequency plots, so that the same frequency stands at the same place in
  // each.
  const Axis f = FrequencyAxis(a.sweep.shape.f1, a.sweep.shape.f2);

  double lo = kNone;
  double hi = -kNone;
  MinMax(
      response, [](const analyse::ResponsePoint& q) { return q.db; }, lo, hi);
  Chart gain(p, Cell(room, 2, 2, 0, 0, gap), QStringLiteral("response: gain in dB over frequency"),
             QStringLiteral("Hz"), f, LevelAxis(lo, hi, 0.5, 2.0));
  std::vector<QPointF> points;
  for (const analyse::ResponsePoint& q : response) points.emplace_back(q.hz, q.db);
  gain.Line(points, kTrace);
  gain.Finish();

  Chart phase(p, Cell(room, 2, 2, 1, 0, gap),
              QStringLiteral("response: phase in degrees over frequency (the delay taken out)"),
              QStringLiteral("Hz"), f, Axis{-180.0, 180.0});
  // Broken where the phase wraps, not joined across the plot.
  points.clear();
  for (std::size_t i = 0; i < response.size(); ++i) {
    // A step of more than 180 degrees between neighbours is taken as a wrap: from 179 to -179 the
    // difference is 358, so the line so far is drawn and a new one begins at the present point.
    if (i > 0 && std::fabs(response[i].degrees - response[i - 1].degrees) > 180.0) {
      phase.Line(points, kTrace);
      points.clear();
    }
    points.emplace_back(response[i].hz, response[i].degrees);
  }
  phase.Line(points, kTrace);
  phase.Finish();

  lo = kNone;
  hi = -kNone;
  // One range over the harmonics together, since their curves share a single chart.
  for (const auto& h : r.harmonics) {
    MinMax(
        std::span<const analyse::HarmonicPoint>(h),
        [](const analyse::HarmonicPoint& q) { return q.dbc; }, lo, hi);
  }
  Chart harmonics(p, Cell(room, 2, 2, 0, 1, gap),
                  QStringLiteral("harmonics: dBc over the frequency played"), QStringLiteral("Hz"),
                  f, LevelAxis(lo, hi, 10.0, 40.0));
  const QFontMetrics m(p.font());
  int legendX = harmonics.inner().left() + 6;
  for (int k = analyse::kFirstHarmonic; k <= analyse::kLastHarmonic; ++k) {
    // Serves both the readings and kHarmonicColours, which has four entries, so a wider range of
    // harmonics needs more colours as well.
    const auto index = static_cast<std::size_t>(k - analyse::kFirstHarmonic);
    points.clear();
    for (const analyse::HarmonicPoint& q : r.harmonics[index]) points.emplace_back(q.hz, q.dbc);
    harmonics.Line(points, kHarmonicColours[index], 1.3);
    const QString name = Ordinal(k);
    const int w = m.horizontalAdvance(name);
    const QRect label(legendX + 16, harmonics.inner().top() + 3, w + 2, m.height());
    // Each legend entry is a 12 px stroke followed by the name, on a pale patch that covers the
    // curves drawn so far; legendX then moves on by the name's width and 30 px.
    p.fillRect(QRect(legendX - 2, label.top(), w + 22, m.height()), QColor(255, 255, 255, 220));
    p.setPen(QPen(kHarmonicColours[index], 2.0));
    p.drawLine(legendX, label.center().y(), legendX + 12, label.center().y());
    p.setPen(kText);
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, name);
    legendX += w + 30;
  }
  harmonics.Finish();

  // The impulse on the recording's time axis: its peak stands at the delay.
  const std::span<const double> impulse(r.impulse);
  // impulseFirst counts from the delay, so the sum is the first sample's place in the recording. A
  // delay of 480 frames with impulseFirst at -48 starts at frame 432, which is 9 ms at 48000 Hz.
  const double firstMs = 1000.0 * static_cast<double>(r.delayFrames + r.impulseFirst) / a.rate;
  const double lastMs = firstMs + 1000.0 * static_cast<double>(impulse.size()) / a.rate;
  lo = kNone;
  hi = -kNone;
  MinMax(
      impulse, [](double v) { return v; }, lo, hi);
  // The lower bound gives a flat impulse an axis with some height, which Map needs for its
  // division.
  const double span = std::max(hi - lo, 1e-9);
  Chart chart(p, Cell(room, 2, 2, 1, 1, gap),
              QStringLiteral("impulse response: amplitude (a wire: 1) over time in the recording"),
              QStringLiteral("ms"), Axis{firstMs, std::max(lastMs, firstMs + 1e-3)},
              Axis{lo - 0.08 * span, hi + 0.08 * span});
  points.clear();
  for (std::size_t i = 0; i < impulse.size(); ++i) {
    points.emplace_back(firstMs + 1000.0 * static_cast<double>(i) / a.rate, impulse[i]);
  }
  chart.Line(points, kTrace, 1.2);
  // Uses the delay with its fraction, so the mark may stand between two samples of the curve.
  const double delayMs = 1000.0 * r.delayFine / a.rate;
  const QString label =
      QStringLiteral("delay %1 ms (%2 frames)").arg(Fixed(delayMs, 4), Fixed(r.delayFine, 3));
  chart.Clipped([&] {
    const double x = chart.X(delayMs);
    p.setPen(QPen(kMark, 1.2, Qt::DashLine));
    p.drawLine(QPointF(x, chart.inner().top()), QPointF(x, chart.inner().bottom()));
    const int w = m.horizontalAdvance(label);
    // The label goes to the right of the mark, or to its left when it would cross the frame's
    // right edge.
    const double left = x + 6 + w < chart.inner().right() ? x + 6 : x - 6 - w;
    p.fillRect(QRectF(left - 2, chart.inner().top() + 4, w + 4, m.height()),
               QColor(255, 255, 255, 220));
    p.setPen(kMark);
    p.drawText(QRectF(left, chart.inner().top() + 4, w, m.height()), Qt::AlignCenter, label);
  });
  chart.Finish();
}

// Bars rising from the bottom of the chart to each level, labelled above.
void Bar(QPainter& p, Chart& chart, double x, double halfWidth, double db, const QColor& colour,
         const QString& label) {
  const QFontMetrics m(p.font());
  // A level below the axis gives a bar of no height, and one above it a bar that ends at the
  // frame.
  const double top = chart.YClamped(db);
  chart.Clipped([&] {
    p.fillRect(QRectF(chart.X(x) - halfWidth, top, 2 * halfWidth, chart.inner().bottom() - top),
               colour);
  });
  if (label.isEmpty()) return;
  const int w = m.horizontalAdvance(label);
  p.setPen(kText);
  // Kept inside the top of the frame, so the label of a very high bar is written over the bar
  // itself. The text is drawn outside Clipped and may reach past the sides.
  const double y = std::max<double>(top - m.height() - 1, chart.inner().top() + 1);
  p.drawText(QRectF(chart.X(x) - w / 2.0 - 2, y, w + 4, m.height()), Qt::AlignCenter, label);
}

void PaintTone(QPainter& p, const QRect& room, const AnalysisResult& a) {
  const analyse::ToneReading& r = a.tone;
  const std::span<const analyse::ToneHarmonic> harmonics(r.harmonics);
  // Starts from the two totals and from the fundamental's 0 dB, so that both level lines and the
  // tallest bar are in view. With -95 as the lowest value, LevelAxis gives -100 .. 10.
  double lo = std::min(r.thdnDb, r.thdDb);
  double hi = 0.0;
  MinMax(
      harmonics, [](const analyse::ToneHarmonic& h) { return h.dbc; }, lo, hi);
  // Relies on the harmonics being in rising order of frequency. Without any, the place of the
  // second harmonic gives the axis its width.
  const double highest = harmonics.empty() ? 2.0 * r.hz : harmonics.back().hz;
  Chart chart(p, room,
              QStringLiteral("harmonics: level in dBc (under the fundamental) at each harmonic's "
                             "frequency"),
              QStringLiteral("Hz"), FrequencyAxis(r.hz / 1.3, highest * 1.3),
              LevelAxis(lo, hi, 10.0, 40.0));
  // Bars a third of the spacing of the two lowest on the log axis wide.
  const double halfWidth =
      std::clamp((chart.X(2.0 * r.hz) - chart.X(r.hz)) / 6.0, 2.0, chart.inner().width() / 40.0);
  Bar(p, chart, r.hz, halfWidth, 0.0, kTrace, QStringLiteral("fundamental"));
  for (const analyse::ToneHarmonic& h : harmonics) {
    Bar(p, chart, h.hz, halfWidth, h.dbc, kBar, Ordinal(h.order) + " " + Fixed(h.dbc, 1));
  }
  // The totals are drawn after the bars so that their dashed lines and labels stay visible across
  // them.
  chart.Level(r.thdnDb, QStringLiteral("THD+N %1 dB").arg(Fixed(r.thdnDb, 2)), kMark);
  chart.Level(r.thdDb, QStringLiteral("THD %1 dB").arg(Fixed(r.thdDb, 2)), kProduct);
  chart.Finish();
}

// A line spectrum: a stem at each tone and product, the products' names beside them.
struct Stem {
  double hz = 0.0;
  double dbfs = 0.0;
  // Left empty, the stem is drawn without a label.
  QString name;
  // Picks the colour and the thicker stroke of the played tones over those of the products.
  bool tone = false;
};

void StemChart(QPainter& p, const QRect& cell, const QString& caption, Axis x,
               const std::vector<Stem>& stems) {
  // hi starts at zero, which keeps 0 dBFS in view. Only stems inside the x range count, so a view
  // of part of the spectrum is scaled by what it shows; the same test below skips drawing the
  // others.
  double lo = kNone;
  double hi = 0.0;
  for (const Stem& s : stems) {
    if (s.hz < x.lo || s.hz > x.hi) continue;
    lo = std::min(lo, s.dbfs);
    hi = std::max(hi, s.dbfs);
  }
  Chart chart(p, cell, caption, QStringLiteral("Hz"), x, LevelAxis(lo, hi, 10.0, 40.0));
  const QFontMetrics m(p.font());
  for (const Stem& s : stems) {
    if (s.hz < x.lo || s.hz > x.hi) continue;
    const double px = chart.X(s.hz);
    const double top = chart.YClamped(s.dbfs);
    const QColor colour = s.tone ? kTrace : kProduct;
    chart.Clipped([&] {
      p.setPen(QPen(colour, s.tone ? 2.5 : 1.8));
      p.drawLine(QPointF(px, chart.inner().bottom()), QPointF(px, top));
      p.setBrush(colour);
      p.drawEllipse(QPointF(px, top), 2.5, 2.5);
    });
    if (s.name.isEmpty()) continue;
    // Names stand upright beside the stem's head, reading upwards, so that close stems' names
    // do not run into each other.
    p.save();
    p.setPen(colour);
    // The rotated name runs upwards from this point, so it needs its own width above it. For a
    // name 80 px long and a stem head 30 px below the top, it starts 80 px down and runs alongside
    // the stem instead of leaving the frame.
    p.translate(px - 3,
                std::max<double>(top - 4, chart.inner().top() + m.horizontalAdvance(s.name)));
    p.rotate(-90.0);
    p.drawText(QPointF(0, 0), s.name);
    p.restore();
  }
  chart.Finish();
}

void PaintTwoTone(QPainter& p, const QRect& room, int gap, const AnalysisResult& a) {
  const analyse::TwoToneReading& r = a.twoTone;
  // Products are given relative to this level. With a reference of -6 dBFS, a product at -80 dB
  // stands at -86 dBFS on the chart while its name still says -80.0.
  const double reference = ProductReferenceDbfs(r);
  // The two tones must stay first, low then high: the code below clears names by these positions.
  std::vector<Stem> stems = {
      {static_cast<double>(r.lowHz), r.lowDbfs, QStringLiteral("%1 Hz").arg(r.lowHz), true},
      {static_cast<double>(r.highHz), r.highDbfs, QStringLiteral("%1 Hz").arg(r.highHz), true}};
  double lowest = static_cast<double>(r.lowHz);
  double highest = static_cast<double>(r.highHz);
  for (const analyse::ImdProduct& q : r.products) {
    stems.push_back({static_cast<double>(q.hz), reference + q.db,
                     QString::fromStdString(q.name) + " " + Fixed(q.db, 1), false});
    lowest = std::min(lowest, static_cast<double>(q.hz));
    highest = std::max(highest, static_cast<double>(q.hz));
  }
  const QString unitText = r.method == analyse::ImdMethod::kSidebands
                               ? QStringLiteral("products in dB under fh")
                               : QStringLiteral("products in dB under A1 + A2");
  if (r.method == analyse::ImdMethod::kSidebands) {
    // The whole pair on a log axis, then the sidebands around the high tone on a linear one.
    std::vector<Stem> whole = stems;
    // In the view of the whole pair only the tones keep their names; the products are named in the
    // view beside it, which is why this works on a copy.
    for (std::size_t i = 2; i < whole.size(); ++i) whole[i].name.clear();
    StemChart(p, Cell(room, 2, 1, 0, 0, gap),
              QStringLiteral("spectrum: tones and products in dBFS over frequency"),
              FrequencyAxis(lowest / 1.2, highest * 1.2), whole);
    // Five times the low tone on either side takes in sidebands up to n = 4 with one spacing to
    // spare: tones of 60 and 7000 Hz give 6700 .. 7300 Hz.
    const double fl = static_cast<double>(r.lowHz);
    const double fh = static_cast<double>(r.highHz);
    // The low tone is named in the first view already. Its stem is still drawn here, nameless, if
    // it falls within the range.
    stems[0].name.clear();
    StemChart(p, Cell(room, 2, 1, 1, 0, gap),
              QStringLiteral("around fh: dBFS; ") + unitText + QStringLiteral(" by their names"),
              Axis{std::max(0.0, fh - 5.0 * fl), fh + 5.0 * fl}, stems);
    return;
  }
  // Difference tones can lie close to 0 Hz, so this axis is linear from zero; 12 % beyond the
  // highest stem leaves room at the right.
  StemChart(p, room,
            QStringLiteral("spectrum: tones and products in dBFS over frequency; ") + unitText +
                QStringLiteral(" by their names"),
            Axis{0.0, highest + 0.12 * highest}, stems);
}

void PaintMultitone(QPainter& p, const QRect& room, int gap, const AnalysisResult& a) {
  const analyse::MultitoneReading& r = a.multitone;
  const std::span<const analyse::MultitoneTone> tones(r.tones);
  // front() and back() below need at least one tone; without any, the room stays blank.
  if (tones.empty()) return;
  // Relies on the tones being in rising order of frequency. The outer band edges are used rather
  // than the tones, so that the bars of the second chart fit, and both charts line up.
  const Axis f = FrequencyAxis(tones.front().bandLowHz, tones.back().bandHighHz);
  double lo = kNone;
  double hi = -kNone;
  MinMax(
      tones, [](const analyse::MultitoneTone& t) { return t.db; }, lo, hi);
  Chart response(p, Cell(room, 1, 2, 0, 0, gap),
                 QStringLiteral("response at each tone: dB, recorded over played, over frequency"),
                 QStringLiteral("Hz"), f, LevelAxis(lo, hi, 0.5, 2.0));
  std::vector<QPointF> points;
  for (const analyse::MultitoneTone& t : tones) points.emplace_back(t.hz, t.db);
  response.Line(points, kTrace, 1.3);
  response.Clipped([&] {
    p.setPen(Qt::NoPen);
    p.setBrush(kTrace);
    for (const QPointF& q : points) {
      p.drawEllipse(QPointF(response.X(q.x()), response.Y(q.y())), 2.2, 2.2);
    }
  });
  response.Finish();

  // Starts from the total, which is drawn as a level line and so must lie inside the axis along
  // with the bands.
  lo = r.betweenDb;
  hi = r.betweenDb;
  MinMax(
      tones, [](const analyse::MultitoneTone& t) { return t.betweenDb; }, lo, hi);
  Chart between(p, Cell(room, 1, 2, 0, 1, gap),
                QStringLiteral("between the tones: distortion and noise in each tone's band, dB of "
                               "all tones' power, over frequency"),
                QStringLiteral("Hz"), f, LevelAxis(lo, hi, 10.0, 30.0));
  between.Clipped([&] {
    for (const analyse::MultitoneTone& t : tones) {
      // A band without a finite level gets no bar.
      if (!std::isfinite(t.betweenDb)) continue;
      const double top = between.YClamped(t.betweenDb);
      const QRectF bar(QPointF(between.X(t.bandLowHz), top),
                       QPointF(between.X(t.bandHighHz), between.inner().bottom()));
      p.fillRect(bar, kBar);
      // A thin line in the panel's colour at each bar's left edge parts it from its neighbour,
      // since adjoining bands may share an edge.
      p.setPen(QPen(kPanel, 0.6));
      p.drawLine(bar.topLeft(), bar.bottomLeft());
    }
  });
  between.Level(r.betweenDb, QStringLiteral("total %1 dB").arg(Fixed(r.betweenDb, 2)), kMark);
  between.Finish();
}

// Horizontal bars on one dB scale, each row named at its left and its level written beside it.
void PaintQuiet(QPainter& p, const QRect& room, const AnalysisResult& a) {
  struct Row {
    QString name;
    // May be -inf for silence, which gives a row with text but no bar.
    double db;
    // Not owned; the rows below point it at string literals.
    const char* unit;
  };
  std::vector<Row> rows;
  if (a.signal == AnalysedSignal::kCrosstalk) {
    rows.push_back({QStringLiteral("crosstalk from channel %1").arg(a.drivenChannel),
                    a.crosstalk.crosstalkDb, "dB"});
  }
  rows.push_back(
      {QStringLiteral("noise %1 Hz .. %2 Hz").arg(analyse::kBandLowHz).arg(BandHighHz(a.rate)),
       a.noise.bandDbfs, "dBFS"});
  rows.push_back({QStringLiteral("noise A-weighted"), a.noise.weightedDbfs, "dBFS"});
  rows.push_back({QStringLiteral("peak"), a.noise.peakDbfs, "dBFS"});
  double lo = 0.0;
  for (const Row& r : rows) {
    if (std::isfinite(r.db)) lo = std::min(lo, r.db);
  }
  // At least 15 dB are left under the lowest finite level so that its bar has some length, then
  // the end goes down to a multiple of 20: -96.3 becomes -111.3 and the axis starts at -120. With
  // silence throughout, lo stays 0 and the axis is -20 .. 0.
  const Axis x{std::max(kFloorDb, std::floor((lo - 15.0) / 20.0) * 20.0), 0.0};
  const QFontMetrics m(p.font());
  int nameWidth = 0;
  for (const Row& r : rows) nameWidth = std::max(nameWidth, m.horizontalAdvance(r.name));
  // The names stand outside the chart, which still keeps its own margin for tick labels to the
  // right of them.
  const QRect chartRoom = room.adjusted(nameWidth + 12, 0, 0, 0);
  Chart chart(p, chartRoom,
              QStringLiteral("levels in dB: noise in dBFS (a full-scale sine at 0 dBFS), "
                             "crosstalk in dB under the driven channel"),
              QStringLiteral("dB"), x, Axis{0.0, static_cast<double>(rows.size())});
  const double rowHeight = chart.inner().height() / static_cast<double>(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const double y = chart.inner().top() + rowHeight * static_cast<double>(i);
    // Has no width; it only carries the left edge and the middle half of the row's height for the
    // bar and its text.
    const QRectF band(chart.inner().left(), y + rowHeight * 0.25, 0.0, rowHeight * 0.5);
    p.setPen(kText);
    p.drawText(QRectF(room.left(), y, nameWidth + 8, rowHeight), Qt::AlignRight | Qt::AlignVCenter,
               r.name);
    const QString value = LevelText(r.db, r.unit);
    double textLeft = chart.inner().left() + 6;
    if (std::isfinite(r.db)) {
      const double right = std::clamp(chart.X(r.db), static_cast<double>(chart.inner().left()),
                                      static_cast<double>(chart.inner().right()));
      // The crosstalk row, when there is one, was pushed first, hence the test of the index for
      // its colour.
      p.fillRect(QRectF(band.left(), band.top(), right - band.left(), band.height()),
                 i == 0 && a.signal == AnalysedSignal::kCrosstalk ? kProduct : kBar);
      // The level is written after the bar's end, or inside it when the text would cross the right
      // edge. For silence textLeft keeps its first value, at the left edge.
      textLeft = right + 6 + m.horizontalAdvance(value) < chart.inner().right()
                     ? right + 6
                     : right - 6 - m.horizontalAdvance(value);
    }
    p.setPen(kText);
    p.drawText(QRectF(textLeft, band.top(), m.horizontalAdvance(value) + 2, band.height()),
               Qt::AlignLeft | Qt::AlignVCenter, value);
  }
  chart.Finish();
}

}  // namespace

// Noise and crosstalk share one function, which tells them apart itself. A value outside the
// enumeration gives an empty list.
QStringList AnalysisReportFigures(const AnalysisResult& result) {
  switch (result.signal) {
    case AnalysedSignal::kSweep: return SweepFigures(result);
    case AnalysedSignal::kTone: return ToneFigures(result);
    case AnalysedSignal::kTwoTone: return TwoToneFigures(result);
    case AnalysedSignal::kMultitone: return MultitoneFigures(result);
    case AnalysedSignal::kNoise:
    case AnalysedSignal::kCrosstalk: return QuietFigures(result);
  }
  return {};
}

// Works downwards: two title lines, the figures, and whatever height remains for the plots. The
// outer save and restore give the caller back its clip, font and pen.
void PaintAnalysisReport(QPainter& p, const QRect& area, const AnalysisResult& result) {
  p.save();
  p.setClipRect(area);
  p.fillRect(area, kBackground);
  // Type a sixtieth of the height (13 px at 800), readable from 400 px up, never huge.
  QFont font = p.font();
  font.setPixelSize(std::clamp(area.height() / 60, 10, 16));
  // Set on the painter as well as measured, because the charts and labels further down take their
  // metrics from p.font().
  p.setFont(font);
  const QFontMetrics m(font);
  const int line = m.height();
  const int margin = std::max(8, line / 2);
  const int gap = 2 * line;
  QRect text = area.adjusted(margin, margin / 2, -margin, 0);

  // The title: what was read, then against what.
  QFont bold = font;
  bold.setBold(true);
  p.setFont(bold);
  p.setPen(kText);
  const QString title = QString::fromStdString(result.file) +
                        QStringLiteral(", channel %1: ").arg(result.channel) + SignalText(result);
  // Shortened with the bold font's own metrics, as bold text is wider. Cutting in the middle keeps
  // the start of the file name and the end of the signal's description.
  p.drawText(QRect(text.left(), text.top(), text.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(bold).elidedText(title, Qt::ElideMiddle, text.width()));
  p.setFont(font);
  p.drawText(QRect(text.left(), text.top() + line, text.width(), line),
             Qt::AlignLeft | Qt::AlignVCenter,
             m.elidedText(QStringLiteral("reference: ") + QString::fromStdString(result.reference),
                          Qt::ElideMiddle, text.width()));

  // The figures in two columns, the first half of them on the left.
  const QStringList figures = AnalysisReportFigures(result);
  // Rounded up, so an odd count puts the extra line on the left: five figures give three and two.
  const int perColumn = static_cast<int>((figures.size() + 1) / 2);
  const int columnWidth = text.width() / 2;
  const int figuresTop = text.top() + 2 * line + line / 2;
  for (int i = 0; i < figures.size(); ++i) {
    // The columns are filled from top to bottom. With four figures and two per column, i = 3 goes
    // to the second column, second row.
    const int column = i / std::max(1, perColumn);
    const QRect at(text.left() + column * columnWidth, figuresTop + (i % perColumn) * line,
                   columnWidth - margin, line);
    p.drawText(at, Qt::AlignLeft | Qt::AlignVCenter,
               m.elidedText(figures[i], Qt::ElideRight, at.width()));
  }

  // The height is the page's bottom less half a margin, less the same top as in the line above;
  // the two must change together or the plots run off the page.
  const QRect room(text.left(), figuresTop + perColumn * line + line / 2, text.width(),
                   area.bottom() - margin / 2 - (figuresTop + perColumn * line + line / 2));
  switch (result.signal) {
    case AnalysedSignal::kSweep: PaintSweep(p, room, gap, result); break;
    case AnalysedSignal::kTone: PaintTone(p, room, result); break;
    case AnalysedSignal::kTwoTone: PaintTwoTone(p, room, gap, result); break;
    case AnalysedSignal::kMultitone: PaintMultitone(p, room, gap, result); break;
    case AnalysedSignal::kNoise:
    case AnalysedSignal::kCrosstalk: PaintQuiet(p, room, result); break;
  }
  p.restore();
}

}  // namespace tessimar::plot
