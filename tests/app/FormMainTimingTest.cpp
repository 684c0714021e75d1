// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's one-second timers, waited for in real time: the deferred level change and
// the "Slow - loop" restart. Labelled "timing".
#include <QElapsedTimer>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "app/StartStopButton.h"
#include "synth/Level.h"

namespace tessimar::test {
namespace {

class FormMainTimingTest : public WindowTest {
 protected:
  app::StartStopButton* Button() const { return w_.Child<app::StartStopButton>("BitBtnStartStop"); }
  bool Idle() const { return Button()->text() == QStringLiteral("&Start   "); }
  const Generator& g() const { return w_->generator(); }
};

TEST_F(FormMainTimingTest, LevelChangesWithinASecondShareOneFiring) {
  w_ = OpenWindow();
  auto* timer = w_.Child<QTimer>("TimerLevelChg");
  auto* bar = w_.Child<QSlider>("tkbLeftLevel");
  w_->TimerLevelChgTimer();
  bar->setValue(21);
  ASSERT_TRUE(timer->isActive());
  QTest::qWait(300);
  const int left = timer->remainingTime();
  bar->setValue(22);  // a second change keeps the first countdown
  EXPECT_TRUE(timer->isActive());
  EXPECT_LE(timer->remainingTime(), left);
  EXPECT_LE(timer->remainingTime(), 800);
  // One firing, about a second after the first change, applies both.
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(WaitFor([&] { return !timer->isActive(); }, 2000));
  EXPECT_LE(clock.elapsed(), 900);
  EXPECT_EQ(g().selection.leftGain, LevelToGain(22));
  EXPECT_FALSE(g().leftTableValid);
}

TEST_F(FormMainTimingTest, SlowLoopStartsAgainAboutASecondAfterTheEnd) {
  w_ = OpenWindow();
  ClickItem(w_, "grpSweepSpeed", 3);               // "Slow - loop"
  w_.Child<QSpinBox>("spnDuration")->setValue(5);  // 180 steps of 27 ms: one warning
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return !g().run.running && Idle(); }, 30000));
  QElapsedTimer sinceEnd;
  sinceEnd.start();
  ASSERT_EQ(answers_.boxes().size(), 1U);
  EXPECT_EQ(answers_.boxes().front().title, QStringLiteral("Sweep too short or too many steps"));
  const QByteArray first = ReadCapture();

  ASSERT_TRUE(WaitFor([&] { return g().run.running; }, 3000));
  const qint64 pause = sinceEnd.elapsed();
  EXPECT_GE(pause, 800);
  EXPECT_LE(pause, 2000);
  EXPECT_EQ(answers_.boxes().size(), 1U) << "the restart repeats no warning";

  // The second sweep plays the same plan from its first step.
  ASSERT_TRUE(WaitFor([&] { return !g().run.running && Idle(); }, 30000));
  const QByteArray samples =
      DataChunk(ExportWithCommandLine({QStringLiteral("--speed"), QStringLiteral("slow-loop"),
                                       QStringLiteral("--duration"), QStringLiteral("5")}));
  ASSERT_EQ(samples.size(), 180 * 1190 * 4);
  EXPECT_TRUE(first.left(samples.size()) == samples);
  EXPECT_TRUE(ReadCapture().left(samples.size()) == samples);

  // A stop with the button ends the loop for good.
  ASSERT_TRUE(WaitFor([&] { return g().run.running; }, 3000));
  Button()->click();
  EXPECT_TRUE(Idle());
  QTest::qWait(1500);
  EXPECT_FALSE(g().run.running);
  EXPECT_FALSE(w_.Child<QTimer>("TimerSlowLoop")->isActive());
}

}  // namespace
}  // namespace tessimar::test
