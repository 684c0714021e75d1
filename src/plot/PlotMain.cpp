// SPDX-License-Identifier: GPL-3.0-or-later
// The plot module's entries (tessimar-plot.so), loaded by `tessimar plot` and `tessimar analyse
// -o` alone: the command line never loads Qt for its other commands.
#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <cstdio>
#include <new>
#include <string>

#include "plot/AnalysisReport.h"
#include "plot/PlotJob.h"
#include "plot/PlotPicture.h"
#include "plot/ReportJob.h"

namespace {

// The command whose messages these are: "tessimar plot" or "tessimar analyse".
const char* commandName = "tessimar plot";

// Qt's notes about its platform (no runtime folder, the offscreen plugin's limits) are not the
// user's business; its critical and fatal messages still go to standard error.
void PlatformMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::fprintf(stderr, "%s: %s\n", commandName, text.toLocal8Bit().constData());
  }
}

// Runs draw (QImage(std::string& error)) inside a QGuiApplication and encodes its picture as PNG
// into result.png. Returns 0, or 1 after one line on standard error.
template <typename Draw>
int DrawPng(const char* command, Draw draw, tessimar::plot::PlotResult& result) {
  commandName = command;
  // Headless whatever the environment says: the offscreen platform needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(PlatformMessages);
  static int argc = 1;
  static char name[] = "tessimar";
  static char* argv[] = {name, nullptr};
  QGuiApplication application(argc, argv);
  std::string error;
  const QImage picture = draw(error);
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n", command, error.c_str());
    return 1;
  }
  // Encoded in memory: the command line writes the bytes through its temporary file, so that a
  // failed write never leaves a part of a picture in place of the target.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(picture)) {
    std::fprintf(stderr, "%s: cannot encode the picture: %s\n", command,
                 writer.errorString().toLocal8Bit().constData());
    return 1;
  }
  result.png.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return 0;
}

// The reading's picture at the job's size, with the figures drawn on it as its PNG text.
QImage DrawReport(const tessimar::plot::ReportJob& job, std::string& error) {
  QImage picture(job.width, job.height, QImage::Format_RGB32);
  // QImage gives a null image, not an exception, when its pixels cannot be had.
  if (picture.isNull()) {
    error = "not enough memory for a picture of " + std::to_string(job.width) + "x" +
            std::to_string(job.height) + " pixels";
    return {};
  }
  QPainter painter(&picture);
  tessimar::plot::PaintAnalysisReport(painter, picture.rect(), *job.result);
  painter.end();
  picture.setText(QStringLiteral("Figures"),
                  tessimar::plot::AnalysisReportFigures(*job.result).join(QLatin1Char('\n')));
  picture.setText(QStringLiteral("Recording"), QString::fromStdString(job.result->file));
  return picture;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int tessimar_run_plot(
    const tessimar::plot::PlotJob* job, tessimar::plot::PlotResult* result) {
  try {
    return DrawPng(
        "tessimar plot", [&](std::string& error) { return tessimar::plot::DrawPlot(*job, error); },
        *result);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "tessimar plot: not enough memory to draw the picture\n");
    return 1;
  }
}

extern "C" __attribute__((visibility("default"))) int tessimar_run_report(
    const tessimar::plot::ReportJob* job, tessimar::plot::PlotResult* result) {
  try {
    return DrawPng(
        "tessimar analyse", [&](std::string& error) { return DrawReport(*job, error); }, *result);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "tessimar analyse: not enough memory to draw the picture\n");
    return 1;
  }
}
