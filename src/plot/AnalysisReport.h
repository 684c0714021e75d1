// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The picture of one reading (analyse/AnalysisResult.h), drawn with any QPainter into a
// rectangle: a title (the recording, its channel, the signal), the reading's figures worded and
// rounded as `tessimar analyse` prints them, and the signal's plots, each axis labelled with its
// unit:
//   synchronized sweep: the response's gain (dB) and phase (degrees) over log frequency, the 2nd
//     to 5th harmonics (dBc) over the frequency played, the impulse response over ms with the
//     delay marked;
//   steady tone: each harmonic's level (dBc) as a bar at its frequency, with THD, THD+N, level
//     and frequency;
//   two-tone pair: the line spectrum of the two tones and their products (dBFS over Hz), each
//     product marked with its name, and the pair's IMD figures;
//   measurement multitone: the response at each tone (dB over log frequency) and the power
//     between the tones in each tone's band (dB of all tones' power);
//   quiet channel: its noise levels (dBFS, and volts with a calibration) and the crosstalk of
//     the other channel's tone, as bars on one dB scale.
// `tessimar analyse -o FILE.png` draws it into an image of the size asked for (the plot module,
// where Qt is loaded); the window's Measure view draws it into its own widget. It needs a
// QGuiApplication for its fonts; it reads nothing but the result and keeps nothing.
#include <QRect>
#include <QStringList>

#include "analyse/AnalysisResult.h"

class QPainter;

namespace tessimar::plot {

// Draws result into area (all of it, background included), leaving the painter's state as it
// was. Readable from about 640x400 up; 1200x800 is the command line's default.
void PaintAnalysisReport(QPainter& painter, const QRect& area,
                         const analyse::AnalysisResult& result);

// The figure lines the picture writes beside its plots, in the order drawn ("THD:  -40.00 dB
// (1.00000 %)", ...): the same numbers, rounded alike, as the command's summary.
QStringList AnalysisReportFigures(const analyse::AnalysisResult& result);

}  // namespace tessimar::plot
