// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the main window for the README: idle, playing a slow sweep with half-octave
// markers, and with the "Test signal" menu open on the multitone. Usage: app_window_screenshots
// IDLE.png RUNNING.png [TESTSIGNAL.png] (run by screenshots.sh under the offscreen platform,
// playing into the ALSA file device).
// With --signal SIGNAL.png instead: View > Signal while the window plays a slow sweep with the
// channels 90 degrees apart, on the sound output the environment names (screenshots.sh starts a
// PulseAudio null sink for it: the view shows played audio, which needs a paced device).
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSettings>

#include <cstdio>

#include "WindowTestSupport.h"
#include "app/RadioGroup.h"
#include "app/SignalWindow.h"

namespace {

bool SaveSmall(QWidget& widget, const QString& path) {
  // 8-bit palette: the window has few colours, and the file stays small.
  const QImage image =
      widget.grab().toImage().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  return image.save(path, "PNG", 9);
}

// The window with its "Test signal" menu dropped down, the multitone chosen: the menu is a
// window of its own, so its picture is painted over the window's below the menu's title.
bool SaveWithTestSignalMenu(tessimar::test::Window& w, const QString& path) {
  w.Child<QAction>("TestSignal_multitone")->trigger();
  auto* menu = w.Child<QMenu>("TestSignal");
  QMenuBar* bar = w.form->menuBar();
  const QRect title = bar->actionGeometry(menu->menuAction());
  const QPoint at = bar->mapTo(w.form.get(), title.bottomLeft());
  menu->popup(bar->mapToGlobal(title.bottomLeft()));
  tessimar::test::WaitFor([menu] { return menu->isVisible(); }, 1000);
  QImage image = w.form->grab().toImage();
  {
    QPainter painter(&image);
    painter.drawImage(at, menu->grab().toImage());
  }
  menu->hide();
  return image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither).save(path, "PNG", 9);
}

// The signal window at a tone of the sweep above 900 Hz; false if the sweep never got there.
bool SaveSignalWindow(const QString& path) {
  tessimar::test::Window w = tessimar::test::OpenWindow();
  tessimar::test::ClickItem(w, "grpFrequencyRange", 0);
  tessimar::test::ClickItem(w, "grpSweepSpeed", 2);
  tessimar::test::ClickItem(w, "grpChannels", 3);
  w.Child<QAction>("ViewSignal")->trigger();
  tessimar::app::SignalWindow* view = w->signalWindow();
  view->resize(1080, 340);
  w.form->outputRun().Toggle();
  auto* now = w.Child<QLabel>("lblFnow");
  const bool playing = tessimar::test::WaitFor(
      [&] { return w->generator().run.running && now->text().chopped(3).toInt() > 900; }, 30000);
  // Half a second into the step: the view's average has settled on it.
  tessimar::test::WaitFor([] { return false; }, 500);
  view->Refresh();
  const bool saved = playing && SaveSmall(*view, path);
  w.form->outputRun().Toggle();
  w.form->close();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && QByteArray(argv[1]) == "--signal") {
    // The sound output stays the one the environment names; the rest is the tests' own.
    const QByteArray alsa = qgetenv("ALSA_CONFIG_PATH");
    tessimar::test::UseWindowTestEnvironment();
    if (!alsa.isEmpty()) qputenv("ALSA_CONFIG_PATH", alsa);
    int status = 0;
    {
      QApplication application(argc, argv);
      if (!SaveSignalWindow(QString::fromLocal8Bit(argv[2]))) status = 1;
    }
    tessimar::test::ClearWindowTestEnvironment();
    return status;
  }
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s IDLE.png RUNNING.png [TESTSIGNAL.png] | --signal SIGNAL.png\n",
                 argv[0]);
    return 2;
  }
  tessimar::test::UseWindowTestEnvironment();
  int status = 0;
  {
    QApplication application(argc, argv);
    const QString idlePath = QString::fromLocal8Bit(argv[1]);
    const QString runningPath = QString::fromLocal8Bit(argv[2]);
    tessimar::test::Window w = tessimar::test::OpenWindow();
    tessimar::test::WaitFor([] { return false; }, 1200);  // the level timer clears lblFnow
    if (!SaveSmall(*w.form, idlePath)) status = 1;

    tessimar::test::ClickItem(w, "grpFrequencyRange", 0);
    tessimar::test::ClickItem(w, "grpSweepSpeed", 2);
    w.Child<QCheckBox>("chkOctaveMarker")->setChecked(true);
    w.form->outputRun().Toggle();
    auto* now = w.Child<QLabel>("lblFnow");
    auto* marker = w.Child<QLabel>("lblLastMarker");
    // Far enough into the sweep that a marker has been passed.
    const bool playing = tessimar::test::WaitFor(
        [&] {
          return w->generator().run.running && marker->text().contains(QStringLiteral("Hz")) &&
                 now->text().chopped(3).toInt() > 2000;
        },
        20000);
    if (!playing || !SaveSmall(*w.form, runningPath)) status = 1;
    w.form->outputRun().Toggle();
    if (argc == 4 && !SaveWithTestSignalMenu(w, QString::fromLocal8Bit(argv[3]))) status = 1;
    w.form->close();
    w.form.reset();
  }
  tessimar::test::ClearWindowTestEnvironment();
  return status;
}
