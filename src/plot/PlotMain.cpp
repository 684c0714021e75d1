// The plot module's entry (tessimar-plot.so), loaded by `tessimar plot` alone: the command line
// never loads Qt for its other commands.
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <cstdio>

#include "plot/PlotJob.h"
#include "plot/PlotPicture.h"

namespace {

// Qt's notes about its platform (no runtime folder, the offscreen plugin's limits) are not the
// user's business; its critical and fatal messages still go to standard error.
void PlatformMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::fprintf(stderr, "tessimar plot: %s\n", text.toLocal8Bit().constData());
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int tessimar_run_plot(
    const tessimar::plot::PlotJob* job) {
  // Headless whatever the environment says: the offscreen platform needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(PlatformMessages);
  static int argc = 1;
  static char name[] = "tessimar";
  static char* argv[] = {name, nullptr};
  QGuiApplication application(argc, argv);
  const QImage picture = tessimar::plot::DrawPlot(*job);
  QImageWriter writer(QString::fromStdString(job->output), "png");
  if (!writer.write(picture)) {
    std::fprintf(stderr, "tessimar plot: cannot write %s: %s\n", job->output.c_str(),
                 writer.errorString().toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
