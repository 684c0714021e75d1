// SPDX-License-Identifier: GPL-3.0-or-later
// A start whose looped signal takes a while to make (pink noise at 192 kHz, a pulse at a low F1,
// the measurement multitone, a sweep at 192 kHz in float) is made off the window's thread: the
// event loop keeps turning (a 5 ms timer keeps firing) while the button reads "Preparing...",
// a click then stops the start, a start asked for meanwhile is made once the first is done,
// and what the device plays is what `tessimar export` writes. Each start prints the longest time
// the window's thread went without a timer turn (a measurement, not a bound).
#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "app/StartStopButton.h"
#include "dialogs/SignalParametersDialog.h"
#include "output/OutputRun.h"

namespace tessimar::test {
namespace {

const QString kPreparing = QStringLiteral("Preparing...   ");
const QString kStop = QStringLiteral("&Stop   ");
const QString kStart = QStringLiteral("&Start   ");

struct HeavyRow {
  const char* name;
  std::vector<const char*> items;  // menu actions, in order
  int speedItem = -1;              // grpSweepSpeed item, or -1
  const char* f1 = nullptr;        // edtF1's text, or nullptr
  QStringList words;               // the same signal on the command line
};

const std::vector<HeavyRow>& HeavyRows() {
  static const std::vector<HeavyRow> rows = {
      {"pink noise at 192 kHz",
       {"OutputFormatRate192000"},
       6,
       nullptr,
       {"--speed", "pink", "--rate", "192000"}},
      {"pulse at 21 Hz, 192 kHz",
       {"OutputFormatRate192000", "TestSignal_pulse"},
       -1,
       "21",
       {"--signal", "pulse", "--f1", "21", "--rate", "192000"}},
      {"measurement multitone at 192 kHz",
       {"OutputFormatRate192000", "TestSignal_measurement-multitone"},
       -1,
       nullptr,
       {"--signal", "measurement-multitone", "--rate", "192000"}},
      {"sync sweep at 192 kHz float",
       {"OutputFormatRate192000", "OutputFormat_f32", "TestSignal_sync-sweep"},
       -1,
       nullptr,
       {"--signal", "sync-sweep", "--rate", "192000", "--format", "f32"}},
  };
  return rows;
}

class StartPreparationTest : public WindowTest {
 protected:
  app::StartStopButton* Button() const { return w_.Child<app::StartStopButton>("BitBtnStartStop"); }
  bool Idle() const { return Button()->text() == kStart; }

  // Sets the chosen signal's parameter fields through Test signal > Parameters...
  void EditParameters(const std::vector<std::pair<const char*, QString>>& fields) {
    answers_.onOtherModal = [&fields](QWidget& modal) {
      auto* dialog = qobject_cast<SignalParametersDialog*>(&modal);
      if (dialog == nullptr) {
        if (auto* other = qobject_cast<QDialog*>(&modal)) other->reject();
        return;
      }
      for (const auto& [option, text] : fields) {
        auto* edit = qobject_cast<QLineEdit*>(dialog->Field(option));
        ASSERT_NE(edit, nullptr) << option;
        edit->setText(text);
      }
      dialog->accept();
    };
    w_.Child<QAction>("TestSignalParameters")->trigger();
    answers_.onOtherModal = nullptr;
  }

  void Choose(const HeavyRow& row) {
    for (const char* name : row.items) {
      QAction* item = w_.Child<QAction>(name);
      ASSERT_NE(item, nullptr) << name;
      item->trigger();
    }
    if (row.speedItem >= 0) ClickItem(w_, "grpSweepSpeed", row.speedItem);
    if (row.f1 != nullptr) w_.Child<QLineEdit>("edtF1")->setText(QString::fromLatin1(row.f1));
  }
};

// The timer's turns while a start is made; the longest gap between two (the click included).
struct Turns {
  int whilePreparing = 0;
  qint64 longestMillis = 0;
};

TEST_F(StartPreparationTest, HeavyStartsKeepTheEventLoopTurningAndPlayWhatExportWrites) {
  for (const HeavyRow& row : HeavyRows()) {
    SCOPED_TRACE(row.name);
    w_ = OpenWindow();
    Choose(row);
    QFile::remove(CapturePath());

    Turns turns;
    QElapsedTimer clock;
    qint64 last = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      turns.longestMillis = std::max(turns.longestMillis, now - last);
      last = now;
      if (Button()->text() == kPreparing) ++turns.whilePreparing;
    });
    clock.start();
    timer.start();
    Button()->click();
    ASSERT_TRUE(WaitFor([&] { return Button()->text() == kStop; }, 60000));
    timer.stop();
    std::printf(
        "[ measured ] start of %s: the window's thread went at most %lld ms without a "
        "turn of a 5 ms timer (%d turns while preparing)\n",
        row.name, static_cast<long long>(turns.longestMillis), turns.whilePreparing);
    // The timer kept firing while the signal was made, and it was said to be made.
    EXPECT_GE(turns.whilePreparing, 2);

    ASSERT_TRUE(WaitFor([&] { return ReadCapture().size() >= 192000 * 8; }, 60000));
    Button()->click();
    ASSERT_TRUE(WaitFor([&] { return Idle() && !w_->generator().run.running; }, 5000));
    const QByteArray played = ReadCapture();
    QStringList words = row.words;
    words << QStringLiteral("--seconds") << QStringLiteral("1");
    const QByteArray exported = DataChunk(ExportWithCommandLine(words));
    ASSERT_FALSE(exported.isEmpty());
    ASSERT_GE(played.size(), exported.size());
    EXPECT_TRUE(played.left(exported.size()) == exported) << "the device played another signal";
    EXPECT_TRUE(answers_.boxes().empty());
    w_.form->close();
    w_.form.reset();
  }
}

// An hour's sweep at 192 kHz in float, set in the window, plays from a pass made as it goes: the
// start takes no more than any other, and the device gets what export writes.
TEST_F(StartPreparationTest, AnHoursSweepAt192kHzFloatPlaysWhatExportWrites) {
  w_ = OpenWindow();
  Choose({"hour",
          {"OutputFormatRate192000", "OutputFormat_f32", "TestSignal_sync-sweep"},
          -1,
          nullptr,
          {}});
  EditParameters({{"sweep-seconds", QStringLiteral("3600")}});
  QFile::remove(CapturePath());
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    longest = std::max(longest, clock.elapsed() - last);
    last = clock.elapsed();
  });
  clock.start();
  timer.start();
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return Button()->text() == kStop; }, 60000));
  timer.stop();
  std::printf(
      "[ measured ] start of a 3600 s sweep at 192 kHz float: the window's thread went at "
      "most %lld ms without a turn of a 5 ms timer\n",
      static_cast<long long>(longest));
  ASSERT_TRUE(WaitFor([&] { return ReadCapture().size() >= 2 * 192000 * 8; }, 60000));
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return Idle() && !w_->generator().run.running; }, 5000));
  const QByteArray exported =
      DataChunk(ExportWithCommandLine({"--signal", "sync-sweep", "--sweep-seconds", "3600",
                                       "--rate", "192000", "--format", "f32", "--seconds", "2"}));
  ASSERT_EQ(exported.size(), 2 * 192000 * 8);
  EXPECT_TRUE(ReadCapture().left(exported.size()) == exported);
  EXPECT_TRUE(answers_.boxes().empty());
}

// The level checks that make the signal to measure it (an RMS level) go with it onto the
// preparing thread: a 25 s sweep (a pass too long to hold) at an RMS level starts with the
// window's loop turning and plays what export writes, and a level whose peak would pass full
// scale is refused, in the start's warning box, once the check has been made.
TEST_F(StartPreparationTest, AnRmsLevelIsCheckedOffTheWindowsThreadAndARefusalIsShown) {
  w_ = OpenWindow();
  Choose({"rms",
          {"OutputFormatRate192000", "OutputFormat_f32", "TestSignal_sync-sweep"},
          -1,
          nullptr,
          {}});
  EditParameters({{"sweep-seconds", QStringLiteral("25")}});
  w_.Child<QAction>("LevelIsRms")->trigger();
  QFile::remove(CapturePath());
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  int preparingTurns = 0;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    longest = std::max(longest, clock.elapsed() - last);
    last = clock.elapsed();
    if (Button()->text() == kPreparing) ++preparingTurns;
  });
  clock.start();
  timer.start();
  Button()->click();
  // The check renders the whole pass: about a second here, but 20 s and more in the sanitizer
  // tree while the heaviest tests run beside it.
  ASSERT_TRUE(WaitFor([&] { return Button()->text() == kStop; }, 90000));
  timer.stop();
  std::printf(
      "[ measured ] start of a 25 s sweep at 192 kHz float at an RMS level: the window's "
      "thread went at most %lld ms without a turn of a 5 ms timer (%d turns while "
      "preparing)\n",
      static_cast<long long>(longest), preparingTurns);
  EXPECT_GE(preparingTurns, 2);
  ASSERT_TRUE(WaitFor([&] { return ReadCapture().size() >= 192000 * 8; }, 20000));
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return Idle() && !w_->generator().run.running; }, 5000));
  const QStringList words = {"--signal",   "sync-sweep", "--sweep-seconds", "25",
                             "--rate",     "192000",     "--format",        "f32",
                             "--level-is", "rms",        "--seconds",       "1"};
  const QByteArray exported = DataChunk(ExportWithCommandLine(words));
  ASSERT_EQ(exported.size(), 192000 * 8);
  EXPECT_TRUE(ReadCapture().left(exported.size()) == exported);
  EXPECT_TRUE(answers_.boxes().empty());

  // 0 dB RMS: the sweep's peak would pass full scale.
  w_.Child<QSlider>("tkbLeftLevel")->setValue(0);
  Button()->click();
  EXPECT_EQ(Button()->text(), kPreparing);
  ASSERT_TRUE(
      WaitFor([&] { return !answers_.boxes().empty(); }, 90000));  // the same check, rendered again
  EXPECT_TRUE(answers_.boxes().front().text.contains(QStringLiteral("would pass full scale")))
      << answers_.boxes().front().text.toStdString();
  EXPECT_EQ(Button()->text(), kStart);
  QTest::qWait(50);
  EXPECT_FALSE(w_->generator().run.running);
  EXPECT_FALSE(w_->outputRun().deviceOpen());
}

// A click while the signal is made stops the start at once: nothing opens when the thread is
// done. A click after that asks for the start again, which is made once the thread is free;
// closing the window while a signal is made waits for the thread and loses nothing.
TEST_F(StartPreparationTest, StopWhilePreparingDropsTheStartAndAStartAfterItIsMadeOnce) {
  const HeavyRow& pink = HeavyRows().front();
  w_ = OpenWindow();
  Choose(pink);
  QFile::remove(CapturePath());
  output::OutputRun& run = w_->outputRun();

  Button()->click();
  ASSERT_EQ(Button()->text(), kPreparing);
  ASSERT_TRUE(run.preparing());
  Button()->click();  // stop
  EXPECT_EQ(Button()->text(), kStart);
  EXPECT_FALSE(run.preparing());
  ASSERT_TRUE(WaitFor([&] { return !run.preparationBusy(); }, 20000));
  QTest::qWait(50);
  EXPECT_FALSE(run.deviceOpen());
  EXPECT_FALSE(w_->generator().run.running);
  EXPECT_FALSE(QFile::exists(CapturePath()));

  Button()->click();  // start
  ASSERT_TRUE(run.preparing());
  Button()->click();  // stop, while the thread still runs
  Button()->click();  // and start again: made once the thread is done
  EXPECT_EQ(Button()->text(), kPreparing);
  ASSERT_TRUE(WaitFor([&] { return Button()->text() == kStop; }, 20000));
  EXPECT_TRUE(w_->generator().run.running);
  ASSERT_TRUE(WaitFor([&] { return ReadCapture().size() >= 4 * 192000; }, 20000));
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return Idle() && !w_->generator().run.running; }, 5000));
  const QByteArray exported =
      DataChunk(ExportWithCommandLine(pink.words + QStringList{"--seconds", "1"}));
  ASSERT_FALSE(exported.isEmpty());
  EXPECT_TRUE(ReadCapture().left(exported.size()) == exported);

  // Closed while a signal is made: the window goes, the thread is waited for.
  Button()->click();
  ASSERT_TRUE(run.preparing());
  w_->close();
  EXPECT_FALSE(w_->isVisible());
  w_.form.reset();
  EXPECT_TRUE(answers_.boxes().empty());
}

}  // namespace
}  // namespace tessimar::test
