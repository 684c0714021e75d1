#pragma once
// The sample format an output device is opened with: a rate of kSampleRates, 2 interleaved
// channels, 16-bit or 24-bit signed little-endian or 32-bit float little-endian samples. The
// default (44100 Hz 16-bit) is the generator's original format; a device refuses a format it
// cannot play with kWaveBadFormat.
#include <cstdint>
#include <string>

#include "synth/SampleFormat.h"
#include "synth/SignalFormat.h"

namespace tessimar::output {

struct OutputFormat {
  int32_t sampleRate = kSampleRate;                // frames per second
  int32_t channels = kChannels;                    // interleaved, left first
  SampleEncoding encoding = SampleEncoding::kS16;  // each sample's container, little-endian

  int32_t bytesPerFrame() const { return channels * BytesPerSample(encoding); }
  friend bool operator==(const OutputFormat&, const OutputFormat&) = default;
};

// The generator's original format: what a run of the default signal format opens.
inline constexpr OutputFormat kGeneratorFormat{};

// What a run of the signal format opens its device with (the oscillator and dither are the
// synthesis's business, not the device's).
inline constexpr OutputFormat OutputFormatFor(const SignalFormat& f) {
  return OutputFormat{.sampleRate = f.sampleRate, .channels = kChannels, .encoding = f.encoding};
}

// Whether a device of this program can be asked for the format: stereo at one of the rates.
inline bool IsSupportedFormat(const OutputFormat& format) {
  return format.channels == kChannels && IsSupportedRate(format.sampleRate);
}

// "96 kHz 24-bit", "48 kHz float": the format as the refused-format message names it.
inline std::string OutputFormatCaption(const OutputFormat& format) {
  return FormatCaption(SignalFormat{.sampleRate = format.sampleRate, .encoding = format.encoding});
}

}  // namespace tessimar::output
