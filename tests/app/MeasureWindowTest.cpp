// SPDX-License-Identifier: GPL-3.0-or-later
// View > Measure on a PulseAudio null sink started for the test process (its default options,
// as a desktop's sink), the input being the sink's own monitor: a loopback that is bit-exact at
// 100 % volume, so the measured response is flat (0 dB from 20 Hz to 20 kHz, no harmonics above
// the 16-bit rounding's floor), and a steady tone of the main window reads at its level. A
// Cancel ends a measurement at once with no figure, a silent take (the monitor of a sink nothing
// plays on) gives its reason and no figure, and a measurement asked while the main window plays
// is refused in words. Waits on real-time audio, so "timing".
#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "PulseWindowTest.h"
#include "SoundServer.h"
#include "WindowTestSupport.h"
#include "app/InputDeviceMenu.h"
#include "app/MeasureWindow.h"

namespace tessimar::test {
namespace {

constexpr int kNoSweepItem = 8;    // grpSweepSpeed "No sweep": a steady tone at F1
constexpr int kPinkNoiseItem = 6;  // grpSweepSpeed "Pink noise"

class MeasureWindowTest : public PulseWindowTest {
 protected:
  // The window with its input on testsink's monitor (or the one whose id is given) and the
  // Measure window open.
  void OpenOnTheMonitor(const QString& input = QStringLiteral("pulse:testsink.monitor")) {
    w_ = OpenWindow();
    ASSERT_TRUE(ChooseDeviceEntry(w_, "OptionsInputDevice", input)) << input.toStdString();
    w_.Child<QAction>("ViewMeasure")->trigger();
    ASSERT_NE(Measure(), nullptr);
    ASSERT_TRUE(Measure()->isVisible());
  }
  app::MeasureWindow* Measure() const { return w_->measureWindow(); }
  QString State() const {
    return Measure()->findChild<QLabel*>(QStringLiteral("lblMeasureState"))->text();
  }
  QPushButton* Button(const char* name) const {
    return Measure()->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  // Clicks Measure and waits for its end (at most seconds); the state line's text.
  QString MeasureAndWait(int seconds) {
    QSignalSpy ended(Measure(), &app::MeasureWindow::finished);
    Button("btnMeasure")->click();
    if (!WaitFor([&] { return !ended.isEmpty(); }, seconds * 1000))
      return QStringLiteral("(still measuring)");
    return ended.front().front().toString();
  }
};

TEST_F(MeasureWindowTest, TheSweepThroughTheMonitorReadsAFlatResponse) {
  ASSERT_NO_FATAL_FAILURE(OpenOnTheMonitor());
  ASSERT_EQ(QStringLiteral("Measured."), MeasureAndWait(30)) << State().toStdString();
  const analyse::AnalysisResult* r = Measure()->result();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->signal, analyse::AnalysedSignal::kSweep);
  EXPECT_EQ(r->rate, 44100.0);
  ASSERT_FALSE(r->sweepReading.response.empty());
  double worst = 0.0;
  for (const analyse::ResponsePoint& p : r->sweepReading.response) {
    if (p.hz < 20.0 || p.hz > 20000.0) continue;
    worst = std::max(worst, std::fabs(p.db));
  }
  // A wire: 0 dB everywhere, within the 16-bit rounding of a -20 dBFS sweep.
  EXPECT_LT(worst, 0.05) << "largest deviation from 0 dB";
  EXPECT_NEAR(r->sweepReading.gainAt1kDb, 0.0, 0.02);
  for (const auto& order : r->sweepReading.harmonics) {
    for (const analyse::HarmonicPoint& h : order) EXPECT_LT(h.dbc, -70.0) << h.hz;
  }
  std::printf("flat within %.4f dB, delay %lld frames\n", worst,
              static_cast<long long>(r->sweepReading.delayFrames));
  // The picture and its figures are shown.
  auto* summary = Measure()->findChild<QPlainTextEdit*>(QStringLiteral("txtMeasureSummary"));
  EXPECT_TRUE(summary->toPlainText().contains(QStringLiteral("synchronized sweep")))
      << summary->toPlainText().toStdString();
  QWidget* report = Measure()->findChild<QWidget*>(QStringLiteral("measureReport"));
  const QImage picture = report->grab().toImage();
  std::set<QRgb> colours;
  for (int y = 0; y < picture.height(); y += 7) {
    for (int x = 0; x < picture.width(); x += 7) colours.insert(picture.pixel(x, y));
  }
  EXPECT_GT(colours.size(), 3u) << "the report picture is blank";
  EXPECT_TRUE(answers_.boxes().empty());
}

TEST_F(MeasureWindowTest, TheMainWindowsToneReadsAtItsLevel) {
  StoreSettings({{QStringLiteral("Oscillator"), QStringLiteral("precise")},
                 {QStringLiteral("LeftLevel"), QStringLiteral("6")},
                 {QStringLiteral("RightLevel"), QStringLiteral("6")}});
  ASSERT_NO_FATAL_FAILURE(OpenOnTheMonitor());
  ClickItem(w_, "grpSweepSpeed", kNoSweepItem);
  w_.Child<QLineEdit>("edtF1")->setText(QStringLiteral("1000"));
  Measure()->findChild<QComboBox*>(QStringLiteral("cmbMeasureSignal"))->setCurrentIndex(1);
  Measure()->findChild<QComboBox*>(QStringLiteral("cmbMeasureChannel"))->setCurrentIndex(1);
  ASSERT_EQ(QStringLiteral("Measured."), MeasureAndWait(30)) << State().toStdString();
  const analyse::AnalysisResult* r = Measure()->result();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->signal, analyse::AnalysedSignal::kTone);
  EXPECT_EQ(r->channel, 2);
  EXPECT_NEAR(r->tone.levelDbfs, -6.0, 0.1);
  EXPECT_NEAR(r->tone.hz, 1000.0, 0.01);
  EXPECT_LT(r->tone.thdnDb, -90.0);
}

TEST_F(MeasureWindowTest, CancelEndsAMeasurementAtOnceWithNoFigure) {
  ASSERT_NO_FATAL_FAILURE(OpenOnTheMonitor());
  QSignalSpy ended(Measure(), &app::MeasureWindow::finished);
  Button("btnMeasure")->click();
  EXPECT_TRUE(Measure()->measuring());
  EXPECT_FALSE(Button("btnMeasure")->isEnabled());
  WaitFor([] { return false; }, 3000);  // well into the take
  ASSERT_TRUE(ended.isEmpty());
  Button("btnCancelMeasure")->click();
  ASSERT_TRUE(WaitFor([&] { return !ended.isEmpty(); }, 1000)) << State().toStdString();
  EXPECT_EQ(ended.front().front().toString(), QStringLiteral("Cancelled: nothing was measured."));
  EXPECT_FALSE(Measure()->measuring());
  EXPECT_EQ(Measure()->result(), nullptr);
  EXPECT_TRUE(Button("btnMeasure")->isEnabled());
}

// The main window's SMPTE pair and measurement multitone, played for a while and read from their
// steady part: through the wire no intermodulation above the 16-bit floor, and every tone of the
// multitone at its level.
TEST_F(MeasureWindowTest, TheMainWindowsPairAndMultitoneReadAsAWire) {
  ASSERT_NO_FATAL_FAILURE(OpenOnTheMonitor());
  Measure()->findChild<QComboBox*>(QStringLiteral("cmbMeasureSignal"))->setCurrentIndex(1);
  w_.Child<QAction>("TestSignal_smpte")->trigger();
  ASSERT_EQ(QStringLiteral("Measured."), MeasureAndWait(30)) << State().toStdString();
  const analyse::AnalysisResult* r = Measure()->result();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->signal, analyse::AnalysedSignal::kTwoTone);
  EXPECT_EQ(r->pairName, "smpte");
  EXPECT_LT(r->twoTone.imdDb, -70.0);
  std::printf("SMPTE IMD through the monitor: %.1f dB\n", r->twoTone.imdDb);

  w_.Child<QAction>("TestSignal_measurement-multitone")->trigger();
  ASSERT_EQ(QStringLiteral("Measured."), MeasureAndWait(30)) << State().toStdString();
  r = Measure()->result();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->signal, analyse::AnalysedSignal::kMultitone);
  ASSERT_FALSE(r->multitone.tones.empty());
  for (const analyse::MultitoneTone& t : r->multitone.tones) EXPECT_NEAR(t.db, 0.0, 0.05) << t.hz;
  // The 16-bit rounding alone lies near -72 dB of the power of 31 tones peaking at -20 dBFS.
  EXPECT_LT(r->multitone.betweenDb, -68.0);
  std::printf("multitone: %zu tones, between them %.1f dB\n", r->multitone.tones.size(),
              r->multitone.betweenDb);
}

// The input is the monitor of a second sink, on which nothing plays: the take is silent, and the
// window says so and shows no figure.
TEST_F(MeasureWindowTest, ASilentTakeGivesTheReasonAndNoFigure) {
  const std::string module = Pactl(
      "load-module module-null-sink sink_name=benchamp "
      "sink_properties=device.description=BenchAmp");
  ASSERT_FALSE(module.empty()) << "no second null sink";
  ASSERT_NO_FATAL_FAILURE(OpenOnTheMonitor(QStringLiteral("pulse:benchamp.monitor")));
  const QString state = MeasureAndWait(30);
  EXPECT_TRUE(state.startsWith(QStringLiteral("No reading: the recording is silent")))
      << state.toStdString();
  EXPECT_EQ(Measure()->result(), nullptr);
  EXPECT_TRUE(Measure()
                  ->findChild<QPlainTextEdit*>(QStringLiteral("txtMeasureSummary"))
                  ->toPlainText()
                  .isEmpty());
}

// A signal the analysis does not read (pink noise) is refused before anything plays.
TEST_F(MeasureWindowTest, ASignalWithNoReadingIsRefusedBeforePlaying) {
  ASSERT_NO_FATAL_FAILURE(OpenOnTheMonitor());
  ClickItem(w_, "grpSweepSpeed", kPinkNoiseItem);
  Measure()->findChild<QComboBox*>(QStringLiteral("cmbMeasureSignal"))->setCurrentIndex(1);
  const QString state = MeasureAndWait(5);
  EXPECT_TRUE(
      state.startsWith(QStringLiteral("No reading: the Measure window reads the "
                                      "synchronized sweep")))
      << state.toStdString();
  EXPECT_TRUE(state.contains(QStringLiteral("plays pink"))) << state.toStdString();
  EXPECT_EQ(Measure()->result(), nullptr);
}

TEST_F(MeasureWindowTest, AMeasurementWhileTheWindowPlaysIsRefusedInWords) {
  ASSERT_NO_FATAL_FAILURE(OpenOnTheMonitor());
  w_.Child<QPushButton>("BitBtnStartStop")->click();
  ASSERT_TRUE(w_->generator().run.running);
  EXPECT_EQ(MeasureAndWait(1),
            QStringLiteral("The main window is playing: stop it first, so that only the "
                           "measurement plays on the output."));
  EXPECT_FALSE(Measure()->measuring());
  EXPECT_TRUE(w_->generator().run.running);
}

}  // namespace
}  // namespace tessimar::test
