// SPDX-License-Identifier: GPL-3.0-or-later
// Options > Input Device and View > Input Meter on a PulseAudio null sink started for the test
// process (tests/audio/SoundServer.h): the window plays a 1 kHz tone at full scale from the
// precise oscillator into the sink, and the meter reads the sink's monitor, as a loopback
// measurement does. The tone's level and THD+N are what the played samples hold (the sink and
// its monitor are bit-exact at 100 % volume): 0 dBFS within 0.1 dB, THD+N under -90 dB (the
// 16-bit rounding's -98 dB). An input that goes away while the tone plays, or before the meter
// opens it, is said in words, and playing goes on. Waits on real-time audio, so "timing".
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "PulseWindowTest.h"
#include "SoundServer.h"
#include "WindowTestSupport.h"
#include "app/InputDeviceMenu.h"
#include "app/InputMeterWindow.h"

namespace tessimar::test {
namespace {

constexpr int kNoSweepItem = 8;  // grpSweepSpeed "No sweep": a steady tone at F1

// The number in a label's text ("-0.00 dBFS", "1000.00 Hz", "-98.3 dB  (0.0012 %)"); NaN when
// the label shows none.
double Figure(const QLabel* label) {
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("^(-?[0-9]+\\.[0-9]+) ")).match(label->text());
  return m.hasMatch() ? m.captured(1).toDouble() : std::nan("");
}

// A second null sink, "BenchAmp" (sink benchamp), loaded on the test's server: the module's
// index for unload-module, empty when it could not be loaded.
std::string LoadBenchAmp() {
  const std::string out = Pactl(
      "load-module module-null-sink sink_name=benchamp "
      "sink_properties=device.description=BenchAmp");
  return out.substr(0, out.find('\n'));
}

class InputMeterTest : public PulseWindowTest {
 protected:
  void SetUp() override {
    PulseWindowTest::SetUp();
    if (HasFatalFailure()) return;
    // Full scale from the precise oscillator (the tone table's own error is near -85 dB).
    StoreSettings({{QStringLiteral("Oscillator"), QStringLiteral("precise")},
                   {QStringLiteral("LeftLevel"), QStringLiteral("0")},
                   {QStringLiteral("RightLevel"), QStringLiteral("0")}});
  }

  // Options > Input Device > the entry whose id is id, as the user picks it.
  void ChooseInput(const QString& id) {
    ASSERT_TRUE(ChooseDeviceEntry(w_, "OptionsInputDevice", id))
        << "no entry for " << id.toStdString() << " in Input Device";
  }
  void PlayTone(int hz) {
    ClickItem(w_, "grpSweepSpeed", kNoSweepItem);
    w_.Child<QLineEdit>("edtF1")->setText(QString::number(hz));
    w_.Child<QPushButton>("BitBtnStartStop")->click();
    ASSERT_TRUE(w_->generator().run.running);
  }
  app::InputMeterWindow* OpenMeter() {
    w_.Child<QAction>("ViewInputMeter")->trigger();
    return w_->inputMeter();
  }
  QLabel* Label(const char* name) const {
    return w_->inputMeter()->findChild<QLabel*>(QString::fromLatin1(name));
  }
  QString State() const { return Label("lblMeterState")->text(); }
};

TEST_F(InputMeterTest, TheMonitorOfTheSinkReadsTheToneAsPlayedAndSilenceAfterTheStop) {
  w_ = OpenWindow();
  ChooseInput(QStringLiteral("pulse:testsink.monitor"));
  EXPECT_EQ(w_->inputDeviceId(), "pulse:testsink.monitor");
  // Kept by the name the list shows, beside the output's key.
  const QString name = StoredSettings().at(QStringLiteral("InputDevice"));
  EXPECT_FALSE(name.isEmpty());
  EXPECT_EQ(StoredSettings().count(QStringLiteral("OutputDevice")), 0u);

  app::InputMeterWindow* meter = OpenMeter();
  ASSERT_NE(meter, nullptr);
  ASSERT_TRUE(WaitFor([&] { return meter->reading(); }, 5000)) << State().toStdString();
  EXPECT_TRUE(Label("lblMeterInput")->text().startsWith(name))
      << Label("lblMeterInput")->text().toStdString();
  PlayTone(1000);
  ASSERT_TRUE(WaitFor([&] { return State() == QStringLiteral("Reading a steady tone."); }, 5000))
      << State().toStdString();
  // A second more of readings, each holding the tone as played.
  for (int reading = 0; reading < 4; ++reading) {
    SCOPED_TRACE(reading);
    WaitFor([] { return false; }, 1000 / app::InputMeterWindow::kReadingsPerSecond);
    ASSERT_EQ(State(), QStringLiteral("Reading a steady tone."));
    EXPECT_NEAR(Figure(Label("lblMeterLevel")), 0.0, 0.1)
        << Label("lblMeterLevel")->text().toStdString();
    EXPECT_NEAR(Figure(Label("lblMeterFrequency")), 1000.0, 0.05);
    EXPECT_LT(Figure(Label("lblMeterThdn")), -90.0) << Label("lblMeterThdn")->text().toStdString();
  }
  std::printf(
      "meter on the monitor: %s, %s, THD+N %s\n", qPrintable(Label("lblMeterLevel")->text()),
      qPrintable(Label("lblMeterFrequency")->text()), qPrintable(Label("lblMeterThdn")->text()));
  // The right channel holds the same tone.
  meter->findChild<QComboBox*>(QStringLiteral("cmbMeterChannel"))->setCurrentIndex(1);
  EXPECT_EQ(Label("lblMeterLevel")->text(), QStringLiteral("\u2014"));
  ASSERT_TRUE(WaitFor([&] { return State() == QStringLiteral("Reading a steady tone."); }, 3000))
      << State().toStdString();
  EXPECT_NEAR(Figure(Label("lblMeterLevel")), 0.0, 0.1);

  w_.Child<QPushButton>("BitBtnStartStop")->click();
  ASSERT_TRUE(WaitFor([&] { return !w_->generator().run.running; }, 5000));
  EXPECT_TRUE(WaitFor([&] { return State() == QStringLiteral("No signal at the input."); }, 5000))
      << State().toStdString();
  EXPECT_EQ(Label("lblMeterThdn")->text(), QStringLiteral("\u2014"));
  EXPECT_TRUE(answers_.boxes().empty());
}

// The input read is a second null sink's monitor; its module is unloaded (a card unplugged)
// while the tone plays on testsink. The meter says the input stopped and shows no figure; the
// tone plays on.
TEST_F(InputMeterTest, AnInputGoneWhileReadingIsSaidInWordsAndPlayingGoesOn) {
  const std::string module = LoadBenchAmp();
  ASSERT_FALSE(module.empty()) << "no second null sink";
  w_ = OpenWindow();
  ASSERT_TRUE(WaitFor(
      [&] {
        auto* menu = w_.Child<app::InputDeviceMenu>("OptionsInputDevice");
        menu->Refresh();
        for (const audio::InputDeviceInfo& d : menu->devices()) {
          if (d.id == "pulse:benchamp.monitor") return true;
        }
        return false;
      },
      3000));
  ChooseInput(QStringLiteral("pulse:benchamp.monitor"));
  app::InputMeterWindow* meter = OpenMeter();
  ASSERT_TRUE(WaitFor([&] { return meter->reading(); }, 5000)) << State().toStdString();
  PlayTone(1000);
  // Nothing plays on BenchAmp: its monitor is silent.
  ASSERT_TRUE(WaitFor([&] { return State() == QStringLiteral("No signal at the input."); }, 5000))
      << State().toStdString();

  Pactl("unload-module " + module);
  ASSERT_TRUE(
      WaitFor([&] { return State().startsWith(QStringLiteral("The input stopped: ")); }, 5000))
      << State().toStdString();
  EXPECT_FALSE(meter->reading());
  EXPECT_EQ(Label("lblMeterLevel")->text(), QStringLiteral("\u2014"));
  const int64_t played = w_->outputRun().framesPlayed();
  EXPECT_TRUE(WaitFor([&] { return w_->outputRun().framesPlayed() > played + 44100 / 2; }, 5000));
  EXPECT_TRUE(w_->generator().run.running);
  EXPECT_TRUE(answers_.boxes().empty()) << answers_.boxes().front().text.toStdString();
}

// The chosen input goes away before the meter opens it: the open is refused, the meter says so
// with the server's words and shows no figure, and a tone started meanwhile plays on.
TEST_F(InputMeterTest, AnInputRefusedAtItsOpenIsSaidInWords) {
  const std::string module = LoadBenchAmp();
  ASSERT_FALSE(module.empty()) << "no second null sink";
  w_ = OpenWindow();
  ChooseInput(QStringLiteral("pulse:benchamp.monitor"));
  Pactl("unload-module " + module);
  PlayTone(1000);
  app::InputMeterWindow* meter = OpenMeter();
  ASSERT_TRUE(WaitFor(
      [&] { return State().startsWith(QStringLiteral("The input could not be opened: ")); }, 5000))
      << State().toStdString();
  EXPECT_FALSE(meter->reading());
  EXPECT_EQ(Label("lblMeterLevel")->text(), QStringLiteral("\u2014"));
  EXPECT_EQ(Label("lblMeterThdn")->text(), QStringLiteral("\u2014"));
  std::printf("refused: %s\n", qPrintable(State()));
  EXPECT_TRUE(w_->generator().run.running);
  EXPECT_TRUE(answers_.boxes().empty());
}

}  // namespace
}  // namespace tessimar::test
