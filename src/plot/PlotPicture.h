#pragma once
// The picture `tessimar plot` writes: a title line, the waveform envelope of each channel over
// time, a spectrogram on a log-frequency axis (20 Hz to Nyquist, dBFS in colour) on the same
// time axis, both marked at the cues with their labels, and the average spectrum below.
#include <QImage>

#include "plot/PlotJob.h"

namespace tessimar::plot {

// Draws job at job.width x job.height (needs a QGuiApplication for its fonts).
QImage DrawPlot(const PlotJob& job);

}  // namespace tessimar::plot
