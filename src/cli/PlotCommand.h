// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// `tessimar plot FILE.wav -o OUT.png [--size WxH] [--from SECONDS] [--to SECONDS] [--smooth W]`:
// a picture of any PCM or float WAV file (waveform envelope, spectrogram, average spectrum, cue
// labels). FILE - reads the WAV from standard input (copied into a temporary file first), -o -
// writes the PNG to standard output. The file is read and checked here, without Qt; the
// drawing is the plot module's, loaded only now. A described file's loop (the signal's block)
// and its command's signal (pink noise is shown in 1/3-octave bands) go to the drawing.
namespace tessimar::cli {

// argv[0] is "plot". Returns 0 when the PNG was written, 1 for a file that cannot be read (a
// damaged one) or a picture that cannot be written, 2 for a usage error.
int RunPlot(int argc, char** argv);

}  // namespace tessimar::cli
