// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What `tessimar analyse -o FILE.png` hands the plot module: the reading and the picture's size.
// The module draws it (plot/AnalysisReport.h) and encodes the PNG into bytes in memory; the
// command line puts them in place through its temporary file, so that a failed write never
// leaves a part of a picture in place of the target.
#include <cstdint>

#include "analyse/AnalysisResult.h"
#include "plot/PlotJob.h"

namespace tessimar::plot {

struct ReportJob {
  const analyse::AnalysisResult* result = nullptr;
  int32_t width = 1200;
  int32_t height = 800;
};

}  // namespace tessimar::plot

// The plot module's second entry, looked up by name like TESSIMAR_PLOT_ENTRY.
#define TESSIMAR_REPORT_ENTRY "tessimar_run_report"

extern "C" {
// Draws job's reading as PNG into result->png under Qt's offscreen platform. The picture also
// carries the figure lines drawn on it as the PNG text "Figures" (one line each), for scripts.
// Returns 0 when drawn; 1 after one line on standard error saying why not.
int tessimar_run_report(const tessimar::plot::ReportJob* job, tessimar::plot::PlotResult* result);
using TessimarRunReport = int (*)(const tessimar::plot::ReportJob* job,
                                  tessimar::plot::PlotResult* result);
}
