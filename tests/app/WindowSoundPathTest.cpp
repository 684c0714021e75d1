// SPDX-License-Identifier: GPL-3.0-or-later
// The window's Start/Stop on the sound paths of ordinary desktops, each started for this test
// process alone before the window exists (tests/audio/SoundServer.h): a PulseAudio null sink with
// its default options with nobody recording and with a recorder on its monitor, PipeWire with
// WirePlumber through its pulse server and through its own ALSA plugin, and the ALSA file device.
// The Output Device menu's items and a chosen sink removed while it plays, on PulseAudio and on
// PipeWire's pulse server.
// Every cycle waits for the device in real time, so "timing".
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <map>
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
    ASSERT_TRUE(ChooseDeviceEntry(w_, "OptionsOutputDevice", id))
        << "no entry for " << id.toStdString() << " in Output Device";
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

// The value of the first "Key: value" line after the line "Name: name" in `pactl list sinks`.
std::string SinkField(const std::string& name, const std::string& key) {
  const std::string list = Pactl("list sinks");
  const std::size_t at = list.find("Name: " + name + "\n");
  if (at == std::string::npos) return {};
  const std::size_t field = list.find(key + ": ", at);
  if (field == std::string::npos) return {};
  const std::size_t from = field + key.size() + 2;
  return list.substr(from, list.find('\n', from) - from);
}

// The sink number each of the server's playback streams plays on, in the server's order.
std::vector<std::string> StreamSinks() {
  std::vector<std::string> sinks;
  const std::string list = Pactl("list short sink-inputs");
  std::size_t line = 0;
  while (line < list.size()) {
    const std::size_t end = list.find('\n', line);
    const std::string row = list.substr(line, end - line);
    const std::size_t tab = row.find('\t');
    if (tab != std::string::npos)
      sinks.push_back(row.substr(tab + 1, row.find('\t', tab + 1) - tab - 1));
    if (end == std::string::npos) break;
    line = end + 1;
  }
  return sinks;
}

// Options > Output Device on a server of the test's own (PulseAudio, PipeWire's pulse server).
class WindowDeviceChoiceTest : public WindowSoundPathTest {
 protected:
  // A second null sink, "BenchAmp", loaded on the test's server and listed there; module is its
  // module's index, for unloading it.
  void LoadBenchAmp(std::string& module) {
    module = Pactl(
        "load-module module-null-sink sink_name=benchamp "
        "sink_properties=device.description=BenchAmp");
    ASSERT_FALSE(module.empty()) << "no second null sink";
    ASSERT_TRUE(WaitFor([] { return !SinkField("benchamp", "Description").empty(); }, 3000));
  }
};

// The user plays on a second sink, "BenchAmp"; its module is unloaded while it plays (a card
// unplugged), and the server carries the stream on to testsink. The status line follows the
// stream; the next Start plays on the default with the note a device missing at launch gets,
// and the Output Device menu ticks the default.
TEST_P(WindowDeviceChoiceTest, TheStatusLineFollowsTheStreamAndTheNextStartPlaysOnTheDefault) {
  std::string module;
  ASSERT_NO_FATAL_FAILURE(LoadBenchAmp(module));
  const QString testsinkName = QString::fromStdString(SinkField("testsink", "Description"));
  ASSERT_FALSE(testsinkName.isEmpty());
  ASSERT_NE(testsinkName, QStringLiteral("BenchAmp"));

  w_ = OpenWindow();
  ChooseDevice(QStringLiteral("pulse:benchamp"));
  auto* playing = w_.Child<QLabel>("lblOutputDevice");
  auto* note = w_.Child<QLabel>("lblStatusNote");
  auto* menu = w_.Child<app::OutputDeviceMenu>("OptionsOutputDevice");
  ASSERT_TRUE(playing != nullptr && note != nullptr && menu != nullptr);
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return ButtonText() == QStringLiteral("&Stop   "); }, 3000));
  EXPECT_TRUE(playing->text().startsWith(QStringLiteral("Playing on BenchAmp (pulse)")))
      << playing->text().toStdString();

  Pactl("unload-module " + module.substr(0, module.find('\n')));
  ASSERT_TRUE(WaitFor([] { return SinkField("benchamp", "Description").empty(); }, 3000));
  const QString movedTo = QStringLiteral("Playing on %1 (pulse)").arg(testsinkName);
  EXPECT_TRUE(WaitFor([&] { return playing->text().startsWith(movedTo); }, 3000))
      << playing->text().toStdString();
  EXPECT_TRUE(w_->generator().run.running);
  EXPECT_TRUE(answers_.boxes().empty());

  Button()->click();
  ASSERT_TRUE(WaitFor(
      [&] { return ButtonText() == QStringLiteral("&Start   ") && !w_->generator().run.running; },
      3000));
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return ButtonText() == QStringLiteral("&Stop   "); }, 3000))
      << (answers_.boxes().empty() ? std::string() : answers_.boxes().front().text.toStdString());
  EXPECT_TRUE(answers_.boxes().empty()) << answers_.boxes().front().title.toStdString() << ": "
                                        << answers_.boxes().front().text.toStdString();
  EXPECT_EQ(note->text(), QStringLiteral("The output device \"BenchAmp\" is not there: playing on "
                                         "the default output."));
  EXPECT_TRUE(playing->text().startsWith(QStringLiteral("Playing on the default output (pulse)")))
      << playing->text().toStdString();
  // The server's own word on where the new stream plays.
  const std::string sinks = "\n" + Pactl("list short sinks");
  const std::size_t row = sinks.find("\ttestsink\t");
  ASSERT_NE(row, std::string::npos) << sinks;
  const std::size_t rowStart = sinks.rfind('\n', row) + 1;
  const std::string testsink = sinks.substr(rowStart, row - rowStart);
  ASSERT_TRUE(WaitFor([&] { return !StreamSinks().empty(); }, 2000));
  EXPECT_EQ(StreamSinks(), std::vector<std::string>{testsink});
  // Ticked as the menu stands, and again as it is filled when it opens.
  const auto ticked = [&] {
    QStringList texts;
    for (QAction* a : menu->actions()) {
      if (a->isChecked()) texts << a->text();
    }
    return texts;
  };
  EXPECT_EQ(ticked(), QStringList{QStringLiteral("Default output")});
  menu->Refresh();
  EXPECT_EQ(ticked(), QStringList{QStringLiteral("Default output")});
}

// The chosen sink removed while nothing plays. PulseAudio refuses the next Start: the box names
// the device. PipeWire's pulse server plays the stream on the default instead: the status line
// names where it plays, not the device that is gone.
TEST_P(WindowDeviceChoiceTest, AChosenSinkRemovedWhileStoppedIsNamedAtTheNextStart) {
  std::string module;
  ASSERT_NO_FATAL_FAILURE(LoadBenchAmp(module));
  const QString testsinkName = QString::fromStdString(SinkField("testsink", "Description"));
  w_ = OpenWindow();
  ChooseDevice(QStringLiteral("pulse:benchamp"));
  Pactl("unload-module " + module.substr(0, module.find('\n')));
  ASSERT_TRUE(WaitFor([] { return SinkField("benchamp", "Description").empty(); }, 3000));
  auto* playing = w_.Child<QLabel>("lblOutputDevice");
  Button()->click();
  ASSERT_TRUE(WaitFor(
      [&] { return !answers_.boxes().empty() || ButtonText() == QStringLiteral("&Stop   "); },
      3000));
  if (!answers_.boxes().empty()) {
    EXPECT_EQ(GetParam().kind, ServerKind::kPulseDefault);
    const QString text = answers_.boxes().front().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Error opening waveform audio.")) &&
                text.endsWith(QStringLiteral("\nOutput device: \"BenchAmp\"")))
        << text.toStdString();
    return;
  }
  const QString playsOn = QStringLiteral("Playing on %1 (pulse)").arg(testsinkName);
  EXPECT_TRUE(WaitFor([&] { return playing->text().startsWith(playsOn); }, 3000))
      << playing->text().toStdString();
}

// Each device of Options > Output Device says its back end after its name; choosing one keeps
// the device's own name as the choice, which a later start finds again.
TEST_P(WindowDeviceChoiceTest, EveryDeviceItemNamesItsBackEndAndTheChoiceKeepsThePlainName) {
  w_ = OpenWindow();
  auto* menu = w_.Child<app::OutputDeviceMenu>("OptionsOutputDevice");
  ASSERT_NE(menu, nullptr);
  menu->Refresh();
  std::map<std::string, int> backEnds;
  QAction* sinkItem = nullptr;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    const QString name = a->data().toString();
    if (name.isEmpty()) {
      EXPECT_EQ(a->text(), QStringLiteral("Default output"));
      continue;
    }
    // The tooltip ends with the device list's word for the back end: "(pulse)" or "(alsa)".
    const bool pulse = a->toolTip().endsWith(QStringLiteral(" (pulse)"));
    ASSERT_TRUE(pulse || a->toolTip().endsWith(QStringLiteral(" (alsa)")))
        << a->toolTip().toStdString();
    EXPECT_EQ(a->text().toStdString(), (name + (pulse ? QStringLiteral(" (PulseAudio)")
                                                      : QStringLiteral(" (PortAudio ALSA)")))
                                           .toStdString());
    ++backEnds[pulse ? "pulse" : "alsa"];
    if (a->toolTip().startsWith(QStringLiteral("pulse:testsink ("))) sinkItem = a;
  }
  EXPECT_GE(backEnds["pulse"], 1);
  EXPECT_GE(backEnds["alsa"], 1);  // ALSA's pulse plugin device, at least
  ASSERT_NE(sinkItem, nullptr);
  const QString sinkName = sinkItem->data().toString();
  sinkItem->trigger();
  EXPECT_EQ(StoredSettings()[QStringLiteral("OutputDevice")], sinkName);
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return ButtonText() == QStringLiteral("&Stop   "); }, 3000));
  EXPECT_TRUE(w_.Child<QLabel>("lblOutputDevice")
                  ->text()
                  .startsWith(QStringLiteral("Playing on %1 (pulse)").arg(sinkName)));
  EXPECT_TRUE(answers_.boxes().empty());
}

const WindowPath kDeviceChoicePaths[] = {
    {"PulseDefault", ServerKind::kPulseDefault, AlsaRoute::kPulsePlugin, "", false, "pulse"},
    {"PipeWirePulseServer", ServerKind::kPipeWire, AlsaRoute::kPulsePlugin, "", false, "pulse"},
};

INSTANTIATE_TEST_SUITE_P(Servers, WindowDeviceChoiceTest, ::testing::ValuesIn(kDeviceChoicePaths),
                         [](const ::testing::TestParamInfo<WindowPath>& info) {
                           return std::string(info.param.name);
                         });

// A sound server that takes connections and answers nothing (stopped with SIGSTOP): the window
// opens, lists its devices and refuses Start within bounds, naming the server each time; its
// thread is never held by the server for longer than the device list's own deadline.
class WindowFrozenServerTest : public WindowTest, public ::testing::WithParamInterface<ServerKind> {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    const std::string home = std::getenv("HOME");
    server_ = std::make_unique<SoundServer>(GetParam(), AlsaRoute::kPulsePlugin);
    ::setenv("HOME", home.c_str(), 1);
    ASSERT_TRUE(server_->ok()) << server_->problem();
  }
  void TearDown() override {
    WindowTest::TearDown();
    server_.reset();
  }
  QString Silent() const {
    return QStringLiteral("the sound server at %1 (PulseAudio or PipeWire) is not answering")
        .arg(QString::fromStdString(server_->socketPath()));
  }
  // Start, then the box that refuses it: within 3 s, naming the server; nothing runs.
  void ExpectStartRefusedNamingTheServer() {
    auto* button = w_.Child<app::StartStopButton>("BitBtnStartStop");
    QElapsedTimer clock;
    clock.start();
    button->click();
    ASSERT_TRUE(WaitFor([&] { return !answers_.boxes().empty(); }, 5000));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(answers_.boxes().front().text.contains(Silent()))
        << answers_.boxes().front().text.toStdString();
    EXPECT_EQ(button->text(), QStringLiteral("&Start   "));
    EXPECT_FALSE(w_->generator().run.running);
  }
  std::unique_ptr<SoundServer> server_;
};

TEST_P(WindowFrozenServerTest, OpensListsAndRefusesStartWithinBoundsNamingTheServer) {
  server_->Freeze();
  StoreSettings({{QStringLiteral("OutputDevice"), QStringLiteral("Null Output")}});
  QElapsedTimer clock;
  clock.start();
  w_ = OpenWindow();
  EXPECT_LT(clock.elapsed(), 3000);
  EXPECT_EQ(w_.Child<QLabel>("lblStatusNote")->text(),
            QStringLiteral("The output device \"Null Output\" is not there: playing on the default "
                           "output (%1).")
                .arg(Silent()));

  auto* menu = w_.Child<app::OutputDeviceMenu>("OptionsOutputDevice");
  ASSERT_NE(menu, nullptr);
  clock.restart();
  menu->Refresh();
  EXPECT_LT(clock.elapsed(), 3000);
  ASSERT_FALSE(menu->actions().isEmpty());
  EXPECT_EQ(menu->actions().back()->text(), Silent());
  EXPECT_FALSE(menu->actions().back()->isEnabled());

  ExpectStartRefusedNamingTheServer();
}

// The PortAudio device chosen while the server answered, Start after it froze: PortAudio's
// probing is not entered, the server is named.
TEST_P(WindowFrozenServerTest, PortAudioDeviceChosenBeforeTheFreezeIsRefusedNamingTheServer) {
  w_ = OpenWindow();
  auto* menu = w_.Child<app::OutputDeviceMenu>("OptionsOutputDevice");
  ASSERT_NE(menu, nullptr);
  menu->Refresh();
  bool chosen = false;
  for (QAction* a : menu->actions()) {
    if (a->toolTip() == QStringLiteral("alsa:default (alsa)")) {
      a->trigger();
      chosen = true;
      break;
    }
  }
  ASSERT_TRUE(chosen) << "no alsa:default in Output Device";
  server_->Freeze();
  ExpectStartRefusedNamingTheServer();
}

INSTANTIATE_TEST_SUITE_P(Servers, WindowFrozenServerTest,
                         ::testing::Values(ServerKind::kPulseDefault, ServerKind::kPipeWire),
                         [](const ::testing::TestParamInfo<ServerKind>& info) {
                           return std::string(info.param == ServerKind::kPipeWire ? "PipeWire"
                                                                                  : "PulseAudio");
                         });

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
  server_->Freeze();
  const bool idle = WaitFor(
      [&] { return ButtonText() == QStringLiteral("&Start   ") && !answers_.boxes().empty(); },
      2000);
  server_->Thaw();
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
