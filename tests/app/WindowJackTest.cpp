// SPDX-License-Identifier: GPL-3.0-or-later
// The window's Start on a JACK device at a rate other than the server's, against a private
// jackd (dummy driver at 48 kHz) started for this test process alone: the window asks whether
// to play at the server's rate; Yes switches the output format's rate (encoding and oscillator
// kept, stored as Options > Output Format stores it) and plays there, its client's ports
// connected to the server's playback; No changes nothing and shows the open's error. A server
// at a rate the format menu does not offer (32 kHz) is named, and the format stays.
// Waits on a real-time server, so "timing".
#include <QAction>
#include <QLabel>
#include <QTest>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "TestProcess.h"
#include "WindowTestSupport.h"
#include "app/AppTitle.h"
#include "app/OutputDeviceMenu.h"
#include "app/StartStopButton.h"

namespace tessimar::test {
namespace {

using audio::test::Child;

// What jack_lsp prints for args (empty when it cannot run).
std::string JackLsp(const std::string& args) {
  std::string out;
  FILE* pipe = ::popen(("jack_lsp " + args + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

class WindowJackTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The server's name is this process's own; no device reservation over D-Bus, and no sound
    // server for the pulse back end to find.
    const std::string name = "tessimar-window-" + std::to_string(::getpid());
    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    ::setenv("PULSE_SERVER", "unix:/nonexistent/tessimar-no-server", 1);
    jackd_ = std::make_unique<Child>(
        std::vector<std::string>{"jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r",
                                 std::to_string(serverRate_), "-p", "256"},
        audio::test::Environment{}, "");
    ASSERT_TRUE(
        WaitFor([] { return JackLsp("").find("system:playback_2") != std::string::npos; }, 5000))
        << "jackd did not start";
    // The format a user chose before: 32-bit float from the precise oscillator, at 44.1 kHz.
    StoreSettings({{QStringLiteral("SampleFormat"), QStringLiteral("f32")},
                   {QStringLiteral("Oscillator"), QStringLiteral("precise")}});
    w_ = OpenWindow();
    auto* menu = w_.Child<app::OutputDeviceMenu>("OptionsOutputDevice");
    ASSERT_NE(menu, nullptr);
    menu->Refresh();
    QAction* jack = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->toolTip().startsWith(QStringLiteral("jack:system ("))) jack = a;
    }
    ASSERT_NE(jack, nullptr) << "no jack:system in Output Device";
    jack->trigger();
    ASSERT_TRUE(jack->isChecked());
  }
  void TearDown() override {
    WindowTest::TearDown();  // the window (and its device) goes before the server
    jackd_.reset();
  }

  app::StartStopButton* Button() const { return w_.Child<app::StartStopButton>("BitBtnStartStop"); }
  bool RateChecked(int hz) const {
    auto* item = w_.form->findChild<QAction*>(QStringLiteral("OutputFormatRate%1").arg(hz));
    return item != nullptr && item->isChecked();
  }

  int serverRate_ = 48000;
  std::unique_ptr<Child> jackd_;
};

// A server at a rate the output format does not offer.
class WindowJack32kTest : public WindowJackTest {
 protected:
  WindowJack32kTest() { serverRate_ = 32000; }
};

const QString kQuestion =
    QStringLiteral("The JACK server runs at 48000 Hz. Play at 48000 Hz instead?");

TEST_F(WindowJackTest, YesSwitchesToTheServersRateAndPlays) {
  answers_.answerYes = [](const ModalAnswerer::Box& box) { return box.text == kQuestion; };
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return Button()->text() == QStringLiteral("&Stop   "); }, 3000))
      << "the output did not start";
  ASSERT_EQ(answers_.boxes().size(), 1U);
  EXPECT_EQ(answers_.boxes()[0].title, app::ApplicationTitle());
  EXPECT_EQ(answers_.boxes()[0].text, kQuestion);
  EXPECT_TRUE(RateChecked(48000));
  EXPECT_EQ(w_->generator().selection.format.sampleRate, 48000);
  EXPECT_EQ(w_->generator().selection.format.encoding, SampleEncoding::kF32);
  EXPECT_EQ(w_->generator().selection.format.oscillator, OscillatorKind::kPrecise);
  auto stored = StoredSettings();
  EXPECT_EQ(stored[QStringLiteral("SampleRate")], QStringLiteral("48000"));
  EXPECT_EQ(stored[QStringLiteral("SampleFormat")], QStringLiteral("f32"));
  EXPECT_EQ(stored[QStringLiteral("Oscillator")], QStringLiteral("precise"));
  // Playing on the server: the window's client is connected to its playback ports (jack_lsp
  // lists each connection indented under the port), until the stop.
  const auto connected = [] {
    return JackLsp("-c system:playback_1").find("\n   ") != std::string::npos;
  };
  EXPECT_TRUE(WaitFor(connected, 2000)) << JackLsp("-c");
  EXPECT_TRUE(w_->generator().run.running);
  const QString playing = w_.Child<QLabel>("lblOutputDevice")->text();
  EXPECT_TRUE(playing.startsWith(QStringLiteral("Playing on")) &&
              playing.contains(QStringLiteral("(jack)")) &&
              playing.contains(QStringLiteral("48 kHz")))
      << playing.toStdString();
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return !w_->generator().run.running; }, 3000));
  EXPECT_TRUE(WaitFor([&] { return !connected(); }, 2000)) << JackLsp("-c");
  EXPECT_EQ(answers_.boxes().size(), 1U);
}

TEST_F(WindowJackTest, NoChangesNothingAndShowsTheOpenError) {
  answers_.answerYes = [](const ModalAnswerer::Box&) { return false; };
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return answers_.boxes().size() == 2; }, 3000))
      << answers_.boxes().size() << " boxes";
  EXPECT_EQ(answers_.boxes()[0].text, kQuestion);
  EXPECT_EQ(answers_.boxes()[1].title, QStringLiteral("Warning"));
  EXPECT_TRUE(answers_.boxes()[1].text.contains(
      QStringLiteral("the JACK server runs at 48000 Hz, not 44100 Hz")))
      << answers_.boxes()[1].text.toStdString();
  QTest::qWait(200);  // no start follows
  EXPECT_EQ(answers_.boxes().size(), 2U);
  EXPECT_EQ(Button()->text(), QStringLiteral("&Start   "));
  EXPECT_FALSE(w_->generator().run.running);
  EXPECT_TRUE(RateChecked(44100));
  EXPECT_EQ(w_->generator().selection.format.sampleRate, 44100);
  EXPECT_FALSE(StoredSettings().contains(QStringLiteral("SampleRate")));
}

TEST_F(WindowJack32kTest, ARateTheFormatMenuDoesNotOfferIsNamedAndNotChosen) {
  answers_.answerYes = [](const ModalAnswerer::Box&) { return true; };
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return !answers_.boxes().empty(); }, 3000));
  QTest::qWait(200);  // no question and no start follow
  ASSERT_EQ(answers_.boxes().size(), 1U) << answers_.boxes()[0].text.toStdString();
  EXPECT_EQ(answers_.boxes()[0].title, QStringLiteral("Warning"))
      << answers_.boxes()[0].text.toStdString();
  EXPECT_TRUE(answers_.boxes()[0].text.contains(
      QStringLiteral("the JACK server runs at 32000 Hz, not 44100 Hz")))
      << answers_.boxes()[0].text.toStdString();
  EXPECT_TRUE(answers_.boxes()[0].text.contains(
      QStringLiteral("The JACK server runs at 32000 Hz, a rate the output format does not offer")))
      << answers_.boxes()[0].text.toStdString();
  EXPECT_FALSE(w_->generator().run.running);
  EXPECT_TRUE(RateChecked(44100));
  EXPECT_FALSE(StoredSettings().contains(QStringLiteral("SampleRate")));
}

}  // namespace
}  // namespace tessimar::test
