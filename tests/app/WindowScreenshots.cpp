// Pictures of the main window for the README: idle, playing a slow sweep with half-octave
// markers, and with the "Test signal" menu open on the multitone. Usage: app_window_screenshots
// IDLE.png RUNNING.png [TESTSIGNAL.png] (run by screenshots.sh under the offscreen platform,
// playing into the ALSA file device).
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s IDLE.png RUNNING.png [TESTSIGNAL.png]\n", argv[0]);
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
