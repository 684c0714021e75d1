#pragma once
// The picture `tessimar plot` writes: a title line, the waveform envelope of each channel over
// time, a spectrogram on a log-frequency axis (20 Hz to Nyquist, dBFS in colour) on the same
// time axis, both marked at the cues with their labels, and the average spectrum below.
//
// The frames are read from the job's source a bounded stretch at a time (one pass for the
// envelope, one analysis window per pixel column for the spectra), and the analysis size is
// bounded whatever rate the header claims, so the memory taken depends on the picture's size
// only. Samples that are not finite (a float file's NaN and infinities) are marked in the
// waveform panel: their pixel columns in the channel's lane are filled in kNotFiniteColour
// behind the envelope of the finite samples; the spectra take them as silence.
#include <QColor>
#include <QImage>
#include <string>

#include "plot/PlotJob.h"

namespace tessimar::plot {

inline const QColor kNotFiniteColour(255, 150, 0);

// Draws job at job.width x job.height (needs a QGuiApplication for its fonts). On a failed
// read, error says why and the picture is not to be used.
QImage DrawPlot(const PlotJob& job, std::string& error);

}  // namespace tessimar::plot
