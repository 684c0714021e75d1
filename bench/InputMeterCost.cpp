// SPDX-License-Identifier: GPL-3.0-or-later
// What View > Input Meter costs while the window plays: the whole process's CPU time (every
// thread: the window's, the output's and the input's capture) over stretches of playing a 1 kHz
// tone with the meter closed and open in turn, the meter reading the monitor of the sink played
// into. bench/input_meter_cost.sh runs it on a private PulseAudio null sink.
// Usage: tessimar_input_meter_cost [SECONDS [ROUNDS]]   (defaults 5 and 3); Qt's own options
// may follow (-platform).
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "ProcessCpu.h"
#include "app/FormMain.h"
#include "app/InputDeviceMenu.h"
#include "app/InputMeterWindow.h"
#include "app/RadioGroup.h"
#include "dialogs/AboutBoxForm.h"
#include "dialogs/FormSetPhaseStep.h"

namespace {

using tessimar::bench::AddSpent;
using tessimar::bench::CpuSeconds;
using tessimar::bench::ThreadSeconds;
using tessimar::bench::ThreadTimes;

constexpr char kMonitor[] = "pulse:testsink.monitor";

// Runs the event loop for seconds of wall time; returns the CPU seconds the process used and
// adds each thread's share (by name) to threads.
double PlayFor(double seconds, ThreadTimes* threads = nullptr) {
  const ThreadTimes before = ThreadSeconds();
  const double cpu0 = CpuSeconds();
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000.0), &loop, &QEventLoop::quit);
  loop.exec();
  const double spent = CpuSeconds() - cpu0;
  if (threads != nullptr) AddSpent(before, ThreadSeconds(), *threads);
  return spent;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  const double seconds = args.size() > 1 ? args[1].toDouble() : 5.0;
  const int rounds = args.size() > 2 ? args[2].toInt() : 3;

  auto form = std::make_unique<tessimar::app::FormMain>();
  form->SetAboutBox(new tessimar::TAboutBoxForm(form.get()));
  form->SetPhaseStepDialog(new tessimar::TFormSetPhaseStep(form.get()));
  form->show();
  auto* inputs =
      form->findChild<tessimar::app::InputDeviceMenu*>(QStringLiteral("OptionsInputDevice"));
  inputs->Refresh();
  bool chosen = false;
  for (QAction* a : inputs->actions()) {
    if (a->toolTip().startsWith(QString::fromLatin1(kMonitor) + QStringLiteral(" ("))) {
      a->trigger();
      chosen = true;
    }
  }
  if (!chosen) {
    std::fprintf(stderr, "tessimar_input_meter_cost: no input %s\n", kMonitor);
    return 1;
  }
  form->findChild<tessimar::app::RadioGroup*>(QStringLiteral("grpSweepSpeed"))->SetItemIndex(8);
  form->findChild<QLineEdit*>(QStringLiteral("edtF1"))->setText(QStringLiteral("1000"));
  form->findChild<QPushButton*>(QStringLiteral("BitBtnStartStop"))->click();
  if (!form->generator().run.running) {
    std::fprintf(stderr, "tessimar_input_meter_cost: output did not start\n");
    return 1;
  }
  PlayFor(1.0);  // the device's start
  auto* view = form->findChild<QAction*>(QStringLiteral("ViewInputMeter"));
  double without = 0.0;
  double with = 0.0;
  ThreadTimes withoutThreads;
  ThreadTimes withThreads;
  int toneReadings = 0;
  for (int round = 0; round < rounds; ++round) {
    without += PlayFor(seconds, &withoutThreads);
    view->trigger();
    PlayFor(1.0);  // the input's open and the first half second, not counted
    tessimar::app::InputMeterWindow* meter = form->inputMeter();
    const QMetaObject::Connection counting = QObject::connect(
        meter, &tessimar::app::InputMeterWindow::stateShown, [](const QString&) {});
    with += PlayFor(seconds, &withThreads);
    QObject::disconnect(counting);
    if (meter->findChild<QLabel*>(QStringLiteral("lblMeterState"))->text() ==
        QStringLiteral("Reading a steady tone.")) {
      ++toneReadings;
    }
    meter->close();
    PlayFor(0.2);
  }
  const double wall = seconds * rounds;
  const bool played = form->generator().run.running;
  form->findChild<QPushButton*>(QStringLiteral("BitBtnStartStop"))->click();
  std::printf("platform %s, a 1 kHz tone, %d rounds of %.1f s each way\n",
              qPrintable(QGuiApplication::platformName()), rounds, seconds);
  std::printf("without the meter: %.2f %% of one core\n", 100.0 * without / wall);
  std::printf("with the meter:    %.2f %% of one core (reading the tone at the end of %d of %d)\n",
              100.0 * with / wall, toneReadings, rounds);
  std::printf("difference:        %.2f points (goal < 2: %s); ratio %.2f\n",
              100.0 * (with - without) / wall, (with - without) / wall < 0.02 ? "met" : "MISSED",
              without > 0.0 ? with / without : 0.0);
  // Where the difference goes, thread by thread (threads that start or end inside a stretch
  // count only while they ran).
  ThreadTimes names = withThreads;
  names.insert(withoutThreads.begin(), withoutThreads.end());
  for (const auto& [name, unused] : names) {
    const double w = withThreads[name];
    const double wo = withoutThreads[name];
    if (w == 0.0 && wo == 0.0) continue;
    std::printf("  thread %-16s %6.2f %% without, %6.2f %% with (%+.2f)\n", name.c_str(),
                100.0 * wo / wall, 100.0 * w / wall, 100.0 * (w - wo) / wall);
  }
  form.reset();
  return played && toneReadings == rounds ? 0 : 1;
}
