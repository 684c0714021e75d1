// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The picture `tessimar plot` writes: a title line, the waveform envelope of each channel over
// time with its amplitude scale (full scale 1), a spectrogram on a log-frequency axis (20 Hz to
// Nyquist) on the same time axis with a colour bar of its levels in dBFS, both marked at the
// cues with their labels, and the average spectrum below (per bin, or smoothed in fractional-
// octave bands: PlotJob::smoothOctaves); each panel captioned with its axes' units.
//
// The stretch is walked once from its start to its end (StretchFrames): per pixel column one
// analysis centred on it and the column's frames for the envelope, so the memory taken depends
// on the picture's size and the analysis only, and the analysis size is bounded whatever rate
// the header claims. Levels stay powers until they are reduced to a pixel, which then takes one
// logarithm. Samples that are not finite (a float file's NaN and infinities) are marked in the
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
