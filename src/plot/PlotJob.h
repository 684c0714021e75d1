// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What `tessimar plot` hands its drawing module: where the frames come from (the command line
// reads and checks the file without Qt, and hands the frames over a stretch at a time, so that
// the memory the drawing takes does not grow with the file), the picture's size, and where the
// PNG goes (bytes in memory: the command line puts them in place through its temporary-file
// guard). The module draws the waveform envelope over time, a spectrogram and the average
// spectrum, with the file's cue labels where it has them.
//
// A described file says what its signal is: its loop is the signal's own block (a power of two
// of frames for the periodic test signals), and its command names the signal. The command line
// passes the block on, so that the spectra analyse windows of its length and tones on
// neighbouring bins of the block stay apart, and whether the signal is noise, which reads right
// in fractional-octave bands (PlotJob::smoothOctaves).
#include <cstdint>
#include <string>
#include <vector>

namespace tessimar::plot {

struct PlotCue {
  double seconds = 0.0;  // from the file's start
  std::string label;     // may be empty
};

// The frames drawn, read on demand. Frame numbers count from the stretch's start.
class PlotSource {
 public:
  virtual ~PlotSource() = default;
  // Frames first .. first + frames - 1 (all inside the stretch) of the first `channels` channels
  // (PlotJob::channelsRead), interleaved and normalized (-1 .. 1; a float file's NaN and
  // infinities as stored), into out (resized to frames * channels). Empty on success, else one
  // line saying why not.
  virtual std::string Read(int64_t first, int64_t frames, std::vector<float>& out) = 0;
};

struct PlotJob {
  std::string title;  // the file's name and format, shown at the top
  int32_t width = 1200;
  int32_t height = 800;
  double sampleRate = 0.0;   // Hz, as the header says (1 to 4294967295)
  int32_t channels = 0;      // in the file's frames (the lane labels, L/R for two)
  int32_t channelsRead = 0;  // in each frame PlotSource::Read gives: the first 1 to 4
  double fromSeconds = 0.0;  // where the stretch starts in the file
  int64_t frames = 0;        // in the stretch, at least 1
  PlotSource* source = nullptr;
  std::vector<PlotCue> cues;  // all of the file's; those outside the stretch are not drawn
  // The signal's own block in frames (a power of two), 0 when the file names none: when it is
  // longer than the usual analysis (0.2 s) and the stretch holds a whole one, the spectra
  // analyse windows of a block's length, so that tones on neighbouring bins of the block stay
  // apart.
  int64_t blockFrames = 0;
  // The average spectrum's smoothing: the power in a band this many octaves wide around each
  // point (1/3 or 1), so that noise with equal power per band (pink) reads flat; 0 per bin.
  double smoothOctaves = 0.0;
};

// What the module hands back besides its exit status.
struct PlotResult {
  std::string png;  // the encoded picture when the status is 0
};

}  // namespace tessimar::plot

// The one symbol the plot module (tessimar-plot.so) exports; the program looks it up by name.
#define TESSIMAR_PLOT_ENTRY "tessimar_run_plot"

extern "C" {
// Draws job as PNG into result->png under Qt's offscreen platform (no display needed). Returns 0
// when drawn; 1 after one line on standard error saying why not (a failed read, too little
// memory, an encoder's failure).
int tessimar_run_plot(const tessimar::plot::PlotJob* job, tessimar::plot::PlotResult* result);
using TessimarRunPlot = int (*)(const tessimar::plot::PlotJob* job,
                                tessimar::plot::PlotResult* result);
}
