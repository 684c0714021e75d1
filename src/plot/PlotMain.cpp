// SPDX-License-Identifier: GPL-3.0-or-later
// The plot module's entry (tessimar-plot.so), loaded by `tessimar plot` alone: the command line
// never loads Qt for its other commands.
#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <cstdio>
#include <new>
#include <string>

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

int Run(const tessimar::plot::PlotJob& job, tessimar::plot::PlotResult& result) {
  // Headless whatever the environment says: the offscreen platform needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(PlatformMessages);
  static int argc = 1;
  static char name[] = "tessimar";
  static char* argv[] = {name, nullptr};
  QGuiApplication application(argc, argv);
  std::string error;
  const QImage picture = tessimar::plot::DrawPlot(job, error);
  if (!error.empty()) {
    std::fprintf(stderr, "tessimar plot: %s\n", error.c_str());
    return 1;
  }
  // Encoded in memory: the command line writes the bytes through its temporary file, so that a
  // failed write never leaves a part of a picture in place of the target.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(picture)) {
    std::fprintf(stderr, "tessimar plot: cannot encode the picture: %s\n",
                 writer.errorString().toLocal8Bit().constData());
    return 1;
  }
  result.png.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int tessimar_run_plot(
    const tessimar::plot::PlotJob* job, tessimar::plot::PlotResult* result) {
  try {
    return Run(*job, *result);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "tessimar plot: not enough memory to draw the picture\n");
    return 1;
  }
}
