// SPDX-License-Identifier: GPL-3.0-or-later
// PaintAnalysisReport as another part of the program calls it: a QPainter on an image larger than
// the rectangle drawn into (a widget's part of a window). Every signal's reading, as read from a
// device, empty (a reading not made yet) and holding what no device gives but the types allow
// (digital silence's -inf, NaN), at the smallest, the default and a wide size: the drawing ends,
// stays inside its rectangle, fills it, and leaves the painter as it found it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analyse/AnalysisResult.h"
#include "plot/AnalysisReport.h"

namespace tessimar::plot {
namespace {

using analyse::AnalysedSignal;
using analyse::AnalysisResult;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
// Marks pixels nobody has painted: the margin must keep this colour and the rectangle must lose
// it. This works only as long as the report itself does not paint exactly this colour.
const QColor kOutside(1, 2, 3);

struct Case {
  std::string name;
  AnalysisResult result;
};

AnalysisResult Base(AnalysedSignal signal) {
  AnalysisResult r;
  r.signal = signal;
  r.file = "rec.wav";
  r.reference = "ref.wav";
  r.rate = 48000.0;
  return r;
}

// Readings shaped as the analyses give them.
std::vector<Case> ReadCases() {
  std::vector<Case> cases;
  AnalysisResult sweep = Base(AnalysedSignal::kSweep);
  sweep.sweep.shape.f1 = 20.0;
  sweep.sweep.shape.f2 = 20000.0;
  // 240000 frames at the 48000 Hz set by Base make a sweep of 5 seconds.
  sweep.sweep.shape.sweepFrames = 240000;
  sweep.sweepReading.delayFrames = 590;
  sweep.sweepReading.delayFine = 590.2;
  // Steps of 1/24 octave give 240 points, the last near 19900 Hz.
  for (double hz = 20.0; hz <= 20000.0; hz *= std::pow(2.0, 1.0 / 24.0)) {
    // u counts octaves from 100 Hz, which shapes the response as a high-pass: about -3 dB at 100
    // Hz (u = 0) and -12.3 dB at 50 Hz (u = -1). The phase runs down to about -19700 degrees, so
    // the drawing also meets values far outside one turn.
    const double u = std::log2(hz / 100.0);
    sweep.sweepReading.response.push_back(
        {.hz = hz, .db = -10.0 * std::log10(1.0 + std::pow(2.0, -4.0 * u)), .degrees = 170.0 - hz});
    for (auto& h : sweep.sweepReading.harmonics) h.push_back({.hz = hz, .dbc = -60.0 - u});
  }
  // The single peak stands at index 96, so with the first sample numbered -96 it falls on 0.
  sweep.sweepReading.impulseFirst = -96;
  for (int i = 0; i < 1536; ++i) sweep.sweepReading.impulse.push_back(i == 96 ? 1.0 : 0.0);
  cases.push_back({"sweep", sweep});

  AnalysisResult tone = Base(AnalysedSignal::kTone);
  tone.expectedHz = tone.tone.hz = 1000.0;
  tone.tone.thdDb = -40.0;
  tone.tone.thdnDb = -39.5;
  // Levels fall from -40 dBc for the second harmonic to -200 dBc for the tenth, so the drawing
  // gets very low figures as well as ordinary ones.
  for (int k = 2; k <= 10; ++k) {
    tone.tone.harmonics.push_back({.order = k, .hz = 1000.0 * k, .dbc = -20.0 * k});
  }
  cases.push_back({"tone", tone});

  for (auto method : {analyse::ImdMethod::kSidebands, analyse::ImdMethod::kDifferenceTones}) {
    AnalysisResult pair = Base(AnalysedSignal::kTwoTone);
    pair.twoTone.method = method;
    const bool sidebands = method == analyse::ImdMethod::kSidebands;
    pair.pairName = sidebands ? "smpte" : "ccif";
    pair.twoTone.lowHz = sidebands ? 60 : 19000;
    pair.twoTone.highHz = sidebands ? 7000 : 20000;
    pair.twoTone.lowDbfs = -8.0;
    pair.twoTone.highDbfs = -20.0;
    for (int n = 1; n <= 4; ++n) {
      pair.twoTone.products.push_back(
          {.order = n + 1, .hz = pair.twoTone.highHz - n * 60, .name = "p", .db = -30.0 * n});
    }
    cases.push_back({pair.pairName, pair});
  }

  AnalysisResult multitone = Base(AnalysedSignal::kMultitone);
  // Third-octave steps give 30 tones. Each band reaches a sixth of an octave to either side, so
  // the upper edge of one meets the lower edge of the next.
  for (double hz = 20.0; hz <= 20000.0; hz *= std::pow(2.0, 1.0 / 3.0)) {
    multitone.multitone.tones.push_back({.hz = hz,
                                         .db = -0.01 * hz / 1000.0,
                                         .bandLowHz = hz / std::pow(2.0, 1.0 / 6.0),
                                         .bandHighHz = hz * std::pow(2.0, 1.0 / 6.0),
                                         .betweenDb = -90.0 + std::log2(hz)});
  }
  multitone.multitone.betweenDb = -75.0;
  cases.push_back({"multitone", multitone});

  AnalysisResult crosstalk = Base(AnalysedSignal::kCrosstalk);
  crosstalk.channel = 2;
  crosstalk.drivenChannel = 1;
  crosstalk.crosstalk.crosstalkDb = -90.0;
  crosstalk.noise = {.bandDbfs = -100.0, .weightedDbfs = -102.0, .peakDbfs = -88.0};
  crosstalk.calibrationVolts = 1.228;
  cases.push_back({"crosstalk", crosstalk});
  return cases;
}

// Every signal with nothing read, and with figures that are not finite.
std::vector<Case> OddCases() {
  std::vector<Case> cases;
  for (auto signal :
       {AnalysedSignal::kSweep, AnalysedSignal::kTone, AnalysedSignal::kTwoTone,
        AnalysedSignal::kMultitone, AnalysedSignal::kNoise, AnalysedSignal::kCrosstalk}) {
    // Made from a bare AnalysisResult and not from Base, so the file names and the rate are left
    // at their defaults too.
    cases.push_back({"empty " + std::to_string(static_cast<int>(signal)), AnalysisResult{}});
    cases.back().result.signal = signal;
  }
  AnalysisResult sweep = Base(AnalysedSignal::kSweep);
  sweep.sweep.shape.f1 = 20.0;
  sweep.sweep.shape.f2 = 20000.0;
  // Both levels are unusable, so no finite range can be taken from this curve. Only the first
  // harmonic gets a point; the others stay empty.
  sweep.sweepReading.response = {{.hz = 20.0, .db = kNan, .degrees = kNan},
                                 {.hz = 1000.0, .db = -kInf, .degrees = 0.0}};
  sweep.sweepReading.harmonics[0] = {{.hz = 40.0, .dbc = -kInf}};
  sweep.sweepReading.impulse = {kNan, kInf, 0.0};
  cases.push_back({"sweep of non-finite figures", sweep});
  AnalysisResult tone = Base(AnalysedSignal::kTone);
  tone.tone.hz = 1000.0;
  tone.tone.thdDb = -kInf;
  tone.tone.thdnDb = kNan;
  tone.tone.harmonics = {{.order = 2, .hz = 2000.0, .dbc = -kInf}};
  cases.push_back({"tone of non-finite figures", tone});
  AnalysisResult pair = Base(AnalysedSignal::kTwoTone);
  pair.twoTone.lowHz = 60;
  pair.twoTone.highHz = 7000;
  pair.twoTone.lowDbfs = pair.twoTone.highDbfs = -kInf;
  pair.twoTone.products = {{.order = 2, .hz = 6940, .name = "fh-fl", .db = kNan}};
  cases.push_back({"pair of non-finite figures", pair});
  AnalysisResult multitone = Base(AnalysedSignal::kMultitone);
  multitone.multitone.tones = {
      {.hz = 100.0, .db = -kInf, .bandLowHz = 80.0, .bandHighHz = 120.0, .betweenDb = -kInf}};
  multitone.multitone.betweenDb = kNan;
  cases.push_back({"multitone of non-finite figures", multitone});
  AnalysisResult silent = Base(AnalysedSignal::kCrosstalk);
  silent.noise = {.bandDbfs = -kInf, .weightedDbfs = -kInf, .peakDbfs = -kInf};
  silent.crosstalk.crosstalkDb = -kInf;
  silent.calibrationVolts = 1.0;
  // DigitalSilenceReadsSilent finds this case by its exact name, so the two must be changed
  // together or that test checks nothing.
  cases.push_back({"digital silence", silent});
  return cases;
}

// Draws result into a rectangle of an image with a margin around it; the rectangle must be
// filled with more than a few colours, the margin untouched, the painter as before.
void ExpectDrawnInside(const Case& c, const QSize& size) {
  SCOPED_TRACE(c.name + " at " + std::to_string(size.width()) + "x" +
               std::to_string(size.height()));
  // With the rectangle at (9, 5), the margins are 9 pixels on the left, 11 on the right, 5 above
  // and 9 below. A report that drew from the image's origin instead of the rectangle's would
  // therefore mark the margin.
  QImage image(size.width() + 20, size.height() + 14, QImage::Format_RGB32);
  image.fill(kOutside);
  const QRect area(QPoint(9, 5), size);
  QPainter painter(&image);
  QFont font = painter.font();
  // The font, pen and brush are set to values a new painter does not have, so a report that reset
  // them to defaults is caught as surely as one that left its own behind.
  font.setPixelSize(7);
  painter.setFont(font);
  painter.setPen(QPen(Qt::green, 3.0));
  painter.setBrush(Qt::yellow);
  PaintAnalysisReport(painter, area, c.result);
  EXPECT_EQ(painter.font().pixelSize(), 7);
  EXPECT_EQ(painter.pen(), QPen(Qt::green, 3.0));
  EXPECT_EQ(painter.brush(), QBrush(Qt::yellow));
  EXPECT_FALSE(painter.hasClipping());
  EXPECT_TRUE(painter.transform().isIdentity());
  // Painting has to be finished before the pixels are read.
  painter.end();

  int64_t outsideChanged = 0;
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    // Format_RGB32 keeps each pixel as a 32-bit value with full alpha, so a line can be read as
    // QRgb and compared directly with kOutside.rgb().
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (area.contains(x, y)) {
        colours.insert(line[x]);
      } else if (line[x] != kOutside.rgb()) {
        ++outsideChanged;
      }
    }
  }
  EXPECT_EQ(outsideChanged, 0);
  // One pixel left in the marker colour means that part of the rectangle was not filled. The
  // colour count below then rules out a plain background with nothing drawn on it.
  EXPECT_FALSE(colours.contains(kOutside.rgb()));
  EXPECT_GT(colours.size(), 5);
}

const QSize kSizes[] = {QSize(320, 320), QSize(1200, 800), QSize(2400, 400)};

TEST(AnalysisReportTest, EachSignalIsDrawnInsideItsRectangleAndLeavesThePainterAsItWas) {
  for (const Case& c : ReadCases()) {
    for (const QSize& size : kSizes) ExpectDrawnInside(c, size);
  }
}

TEST(AnalysisReportTest, EmptyAndNonFiniteReadingsAreDrawnToo) {
  for (const Case& c : OddCases()) {
    for (const QSize& size : kSizes) ExpectDrawnInside(c, size);
  }
}

// The figures of digital silence say so in words, as the summary does, never "-inf".
TEST(AnalysisReportTest, DigitalSilenceReadsSilent) {
  for (const Case& c : OddCases()) {
    if (c.name != "digital silence") continue;
    // Joined into one text, so the checks do not depend on which line a figure stands in. The
    // search for "inf" covers both signs, and would also trip on any word containing those
    // letters.
    const QString figures = AnalysisReportFigures(c.result).join('\n');
    EXPECT_TRUE(figures.contains(QStringLiteral("crosstalk: silent")));
    EXPECT_TRUE(
        figures.contains(QStringLiteral("noise: silent in 20 Hz .. 20000 Hz, silent "
                                        "A-weighted, peak silent")));
    EXPECT_FALSE(figures.contains(QStringLiteral("inf"))) << figures.toStdString();
  }
}

}  // namespace
}  // namespace tessimar::plot

int main(int argc, char** argv) {
  // Qt picks its platform plugin while the application object is built, so this must come first;
  // the tests then need no display. The application object must in turn exist before any test
  // paints text, since fonts depend on it.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
