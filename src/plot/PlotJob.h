#pragma once
// What `tessimar plot` hands its drawing module: the samples already read and normalized (the
// command line reads and checks the file without Qt), the picture's size and where it goes.
// The module draws the waveform envelope over time, a spectrogram and the average spectrum,
// with the file's cue labels where it has them.
#include <cstdint>
#include <string>
#include <vector>

namespace tessimar::plot {

struct PlotCue {
  double seconds = 0.0;  // from the file's start
  std::string label;     // may be empty
};

struct PlotJob {
  std::string title;   // the file's name and format, shown at the top
  std::string output;  // the PNG file to write
  int32_t width = 1200;
  int32_t height = 800;
  int32_t sampleRate = 0;          // Hz
  int32_t channels = 0;            // in samples' frames
  double fromSeconds = 0.0;        // where samples start in the file
  const float* samples = nullptr;  // interleaved, -1 .. 1
  int64_t frames = 0;
  std::vector<PlotCue> cues;  // all of the file's; those outside the stretch are not drawn
};

}  // namespace tessimar::plot

// The one symbol the plot module (tessimar-plot.so) exports; the program looks it up by name.
#define TESSIMAR_PLOT_ENTRY "tessimar_run_plot"

extern "C" {
// Draws job into job.output as PNG under Qt's offscreen platform (no display needed). Returns 0
// when written; 1 after one line on standard error saying why not.
int tessimar_run_plot(const tessimar::plot::PlotJob* job);
using TessimarRunPlot = int (*)(const tessimar::plot::PlotJob* job);
}
