#pragma once
// The sample format an output device is opened with. 44100 Hz, 2 channels, 16-bit signed
// little-endian is the only one the synthesis makes today; a device refuses any other with
// kWaveBadFormat.
#include <cstdint>

#include "synth/SampleFormat.h"

namespace tessimar::output {

struct OutputFormat {
  int32_t sampleRate = kSampleRate;  // frames per second
  int32_t channels = kChannels;      // interleaved, left first
  int32_t bitsPerSample = 16;        // signed integer samples

  int32_t bytesPerFrame() const { return channels * bitsPerSample / 8; }
  friend bool operator==(const OutputFormat&, const OutputFormat&) = default;
};

// The generator's format: what every run opens its device with.
inline constexpr OutputFormat kGeneratorFormat{};

// Whether a device of this program can play the format (the generator's only, today).
inline constexpr bool IsSupportedFormat(const OutputFormat& format) {
  return format == kGeneratorFormat;
}

}  // namespace tessimar::output
