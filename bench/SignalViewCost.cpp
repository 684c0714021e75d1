// SPDX-License-Identifier: GPL-3.0-or-later
// What View > Signal costs while the window plays: the whole process's CPU time (every thread,
// the sound back end's included) over stretches of playing with the signal window closed and
// open, alternated in one run so both see the same machine. bench/view_cost.sh runs it on a
// private PulseAudio null sink.
// Usage: tessimar_view_cost [SECONDS [ROUNDS [SPEED_ITEM [CHANNELS_ITEM [TEST_SIGNAL]]]]]
// (defaults 5, 3, 8 ("No sweep" at 1 kHz; 0 is "Fast (smooth)", a looped buffer), 0 ("In
// phase"; 3 is "90° phase", two channels that differ) and none; TEST_SIGNAL is a short form of
// the "Test signal" menu ("smpte", "multitone", "bursts", ...), played in place of the sweep
// speed). Qt's own options may follow (-platform).
#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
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
#include "app/PhaseView.h"
#include "app/RadioGroup.h"
#include "app/ScopeView.h"
#include "app/SignalWindow.h"
#include "app/SpectrumView.h"
#include "dialogs/AboutBoxForm.h"
#include "dialogs/FormSetPhaseStep.h"

namespace {

using tessimar::bench::AddSpent;
using tessimar::bench::CpuSeconds;
using tessimar::bench::ThreadSeconds;
using tessimar::bench::ThreadTimes;

// Counts the paint events of the widgets it watches: the pictures actually drawn, so a cost
// is never bought by drawing fewer of them.
class PaintCounter : public QObject {
 public:
  bool counting = false;
  std::map<const QObject*, long> paints;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (counting && event->type() == QEvent::Paint) ++paints[watched];
    return QObject::eventFilter(watched, event);
  }
};

long MinorFaults() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return use.ru_minflt;
}

// Runs the event loop for seconds of wall time; returns the CPU seconds the process used and
// adds each thread's share to threads.
double PlayFor(double seconds, ThreadTimes* threads = nullptr, long* faults = nullptr) {
  const ThreadTimes threads0 = ThreadSeconds();
  const long faults0 = MinorFaults();
  const double cpu0 = CpuSeconds();
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000.0), &loop, &QEventLoop::quit);
  loop.exec();
  const double spent = CpuSeconds() - cpu0;
  if (threads != nullptr) AddSpent(threads0, ThreadSeconds(), *threads);
  if (faults != nullptr) *faults += MinorFaults() - faults0;
  return spent;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  const double seconds = args.size() > 1 ? args[1].toDouble() : 5.0;
  const int rounds = args.size() > 2 ? args[2].toInt() : 3;
  const int speed = args.size() > 3 ? args[3].toInt() : 8;
  const int channels = args.size() > 4 ? args[4].toInt() : 0;
  const QString testSignal = args.size() > 5 ? args[5] : QString();

  auto form = std::make_unique<tessimar::app::FormMain>();
  auto* about = new tessimar::TAboutBoxForm(form.get());
  form->SetAboutBox(about);
  auto* phaseStep = new tessimar::TFormSetPhaseStep(form.get());
  form->SetPhaseStepDialog(phaseStep);
  form->show();
  form->findChild<tessimar::app::RadioGroup*>(QStringLiteral("grpSweepSpeed"))->SetItemIndex(speed);
  form->findChild<tessimar::app::RadioGroup*>(QStringLiteral("grpChannels"))
      ->SetItemIndex(channels);
  form->findChild<QLineEdit*>(QStringLiteral("edtF1"))->setText(QStringLiteral("1000"));
  if (!testSignal.isEmpty()) {
    auto* item = form->findChild<QAction*>(QStringLiteral("TestSignal_") + testSignal);
    if (item == nullptr) {
      std::fprintf(stderr, "tessimar_view_cost: no test signal \"%s\"\n", qPrintable(testSignal));
      return 1;
    }
    item->trigger();
  }
  form->findChild<QPushButton*>(QStringLiteral("BitBtnStartStop"))->click();
  if (!form->generator().run.running) {
    std::fprintf(stderr, "tessimar_view_cost: output did not start\n");
    return 1;
  }
  PlayFor(1.0);  // the device's start
  auto* viewSignal = form->findChild<QAction*>(QStringLiteral("ViewSignal"));
  double without = 0.0;
  double with = 0.0;
  long withoutFaults = 0;
  long withFaults = 0;
  ThreadTimes withoutThreads;
  ThreadTimes withThreads;
  PaintCounter pictures;
  for (int round = 0; round < rounds; ++round) {
    without += PlayFor(seconds, &withoutThreads, &withoutFaults);
    viewSignal->trigger();
    if (round == 0) {
      for (QWidget* view : std::initializer_list<QWidget*>{form->signalWindow()->scope(),
                                                           form->signalWindow()->spectrum(),
                                                           form->signalWindow()->phase()}) {
        view->installEventFilter(&pictures);
      }
    }
    PlayFor(0.2);  // its first showing
    pictures.counting = true;
    with += PlayFor(seconds, &withThreads, &withFaults);
    pictures.counting = false;
    form->signalWindow()->close();
    PlayFor(0.2);
  }
  const double wall = seconds * rounds;
  const bool played = form->generator().run.running;
  form->findChild<QPushButton*>(QStringLiteral("BitBtnStartStop"))->click();
  std::printf(
      "platform %s, speed item %d, test signal %s, channels item %d, %d rounds of %.1f s"
      " each way\n",
      qPrintable(QGuiApplication::platformName()), speed,
      testSignal.isEmpty() ? "none" : qPrintable(testSignal), channels, rounds, seconds);
  std::printf("without the view: %.2f %% of one core\n", 100.0 * without / wall);
  std::printf("with the view:    %.2f %% of one core\n", 100.0 * with / wall);
  std::printf("difference:       %.2f points (goal <= 2: %s); ratio %.2f\n",
              100.0 * (with - without) / wall, (with - without) / wall <= 0.02 ? "met" : "MISSED",
              without > 0.0 ? with / without : 0.0);
  const auto rate = [&](const QWidget* view) { return pictures.paints[view] / wall; };
  std::printf("  pictures a second: scope %.1f, spectrum %.1f, phase %.1f\n",
              rate(form->signalWindow()->scope()), rate(form->signalWindow()->spectrum()),
              rate(form->signalWindow()->phase()));
  std::printf("  page faults a second: %.0f without, %.0f with\n", withoutFaults / wall,
              withFaults / wall);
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
  return played ? 0 : 1;
}
