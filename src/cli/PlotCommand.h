#pragma once
// `tessimar plot FILE.wav -o OUT.png [--size WxH] [--from SECONDS] [--to SECONDS]`: a picture of
// any PCM or float WAV file (waveform envelope, spectrogram, average spectrum, cue labels). The
// file is read and checked here, without Qt; the drawing is the plot module's, loaded only now.
namespace tessimar::cli {

// argv[0] is "plot". Returns 0 when the PNG was written, 1 for a file that cannot be read (a
// damaged one) or a picture that cannot be written, 2 for a usage error.
int RunPlot(int argc, char** argv);

}  // namespace tessimar::cli
