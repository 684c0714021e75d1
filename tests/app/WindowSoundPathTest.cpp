// The window's Start/Stop on the sound paths of ordinary desktops, each started for this test
// process alone before the window exists (tests/audio/SoundServer.h): a PulseAudio null sink with
// its default options with nobody recording and with a recorder on its monitor, PipeWire with
// WirePlumber through its pulse server and through its own ALSA plugin, and the ALSA file device.
// Every cycle waits for the device in real time, so "timing".
#include <QAction>
#include <QLabel>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SoundServer.h"
#include "TestProcess.h"
#include "WindowTestSupport.h"
#include "app/OutputDeviceMenu.h"
#include "app/StartStopButton.h"

namespace tessimar::test {
namespace {

using audio::test::AlsaRoute;
using audio::test::Child;
using audio::test::Environment;
using audio::test::ServerKind;
using audio::test::SoundServer;

struct WindowPath {
  const char* name;
  ServerKind kind;
  AlsaRoute route;
  const char* deviceId;  // chosen in Options > Output Device; "" keeps the default output
  bool recorder;         // a recorder stays on the monitor for the whole test
  const char* backEnd;   // what the status line names while playing: "pulse" or "alsa"
};

void PrintTo(const WindowPath& path, std::ostream* out) { *out << path.name; }

const WindowPath kPaths[] = {
    {"PulseDefaultNobodyRecording", ServerKind::kPulseDefault, AlsaRoute::kPulsePlugin, "", false,
     "pulse"},
    {"PulseDefaultRecorded", ServerKind::kPulseDefault, AlsaRoute::kPulsePlugin, "", true, "pulse"},
    {"PipeWirePulseServer", ServerKind::kPipeWire, AlsaRoute::kPulsePlugin, "", false, "pulse"},
    {"PipeWireAlsaPlugin", ServerKind::kPipeWire, AlsaRoute::kPipeWirePlugin, "alsa:default", false,
     "alsa"},
    {"AlsaFileDevice", ServerKind::kFileDevice, AlsaRoute::kPulsePlugin, "", false, "alsa"},
};

class WindowSoundPathTest : public WindowTest, public ::testing::WithParamInterface<WindowPath> {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The server's environment (PULSE_SERVER, XDG_RUNTIME_DIR, ALSA_CONFIG_PATH) is this
    // process's from here on, before the window opens any device; the window keeps its own
    // HOME (its settings folder and the test's files live there).
    const std::string home = std::getenv("HOME");
    server_ = std::make_unique<SoundServer>(GetParam().kind, GetParam().route);
    ::setenv("HOME", home.c_str(), 1);
    ASSERT_TRUE(server_->ok()) << server_->problem();
    if (GetParam().recorder) {
      recorder_ = std::make_unique<Child>(
          std::vector<std::string>{"parec", "-d", "testsink.monitor", "--raw", "--latency-msec=10"},
          Environment{}, "");
    }
  }
  void TearDown() override {
    WindowTest::TearDown();  // the window (and its device) goes before the server
    recorder_.reset();
    server_.reset();
  }

  app::StartStopButton* Button() const { return w_.Child<app::StartStopButton>("BitBtnStartStop"); }
  QString ButtonText() const { return Button()->text(); }

  // Options > Output Device > the entry whose id is id, as the user picks it.
  void ChooseDevice(const QString& id) {
    auto* menu = w_.Child<app::OutputDeviceMenu>("OptionsOutputDevice");
    ASSERT_NE(menu, nullptr);
    menu->Refresh();
    for (QAction* a : menu->actions()) {
      if (a->toolTip().startsWith(id + QStringLiteral(" ("))) {
        a->trigger();
        return;
      }
    }
    FAIL() << "no entry for " << id.toStdString() << " in Output Device";
  }

  std::unique_ptr<SoundServer> server_;
  std::unique_ptr<Child> recorder_;
};

TEST_P(WindowSoundPathTest, TwentyStartStopCyclesEachPlayAndGoIdleWithoutAWarning) {
  w_ = OpenWindow();
  if (*GetParam().deviceId != '\0') ChooseDevice(QString::fromLatin1(GetParam().deviceId));
  ASSERT_TRUE(answers_.boxes().empty()) << answers_.boxes().front().text.toStdString();
  auto* playing = w_.Child<QLabel>("lblOutputDevice");
  ASSERT_NE(playing, nullptr);
  // The back end, then the output format after a middle dot.
  const QString backEnd = QStringLiteral("(%1) %2 44.1 kHz 16-bit")
                              .arg(QString::fromLatin1(GetParam().backEnd), QString(QChar(0x00B7)));
  for (int cycle = 0; cycle < 20; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_EQ(ButtonText(), QStringLiteral("&Start   "));
    Button()->click();
    ASSERT_TRUE(WaitFor([&] { return ButtonText() == QStringLiteral("&Stop   "); }, 3000))
        << "the output did not start: " << ButtonText().toStdString();
    // Some sound goes out before the stop.
    QTest::qWait(250);
    EXPECT_TRUE(w_->generator().run.running);
    // On the path's own back end: a window that fell back to another device fails here.
    EXPECT_TRUE(playing->text().startsWith(QStringLiteral("Playing on")) &&
                playing->text().endsWith(backEnd))
        << playing->text().toStdString();
    Button()->click();
    ASSERT_TRUE(WaitFor(
        [&] { return ButtonText() == QStringLiteral("&Start   ") && !w_->generator().run.running; },
        3000))
        << "the output did not go idle: " << ButtonText().toStdString();
    ASSERT_TRUE(answers_.boxes().empty()) << answers_.boxes().front().title.toStdString() << ": "
                                          << answers_.boxes().front().text.toStdString();
  }
  // Nothing arrives after the last stop either.
  QTest::qWait(300);
  EXPECT_TRUE(answers_.boxes().empty());
}

// A server held up mid-run (SIGSTOP) for longer than a second: the window shows the
// device-stopped message and goes idle within 2 s of the stall's start. 3 s in, past an idle
// sink's start hold.
TEST_P(WindowSoundPathTest, ServerHeldUpMidRunStopsTheRunWithTheDeviceStoppedMessage) {
  if (GetParam().kind == ServerKind::kFileDevice) GTEST_SKIP() << "no server to stop";
  w_ = OpenWindow();
  if (*GetParam().deviceId != '\0') ChooseDevice(QString::fromLatin1(GetParam().deviceId));
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return ButtonText() == QStringLiteral("&Stop   "); }, 3000));
  QTest::qWait(3000);
  ASSERT_TRUE(w_->generator().run.running);
  server_->Freeze(true);
  const bool idle = WaitFor(
      [&] { return ButtonText() == QStringLiteral("&Start   ") && !answers_.boxes().empty(); },
      2000);
  server_->Freeze(false);
  ASSERT_TRUE(idle) << "the run did not stop within 2 s of the stall";
  EXPECT_FALSE(w_->generator().run.running);
  ASSERT_EQ(answers_.boxes().size(), 1u);
  const std::string text = answers_.boxes().front().text.toStdString();
  EXPECT_NE(text.find("The sound output failed while playing."), std::string::npos) << text;
  EXPECT_NE(text.find("the sound device stopped playing"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Paths, WindowSoundPathTest, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<WindowPath>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tessimar::test
