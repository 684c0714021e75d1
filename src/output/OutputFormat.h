// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sample format an output device is opened with: a rate of kSampleRates, the interleaved
// channels with their speaker positions (the front two, left first), 16-bit or 24-bit signed
// little-endian or 32-bit float little-endian samples: what a signal format asks of the device
// (its oscillator and dither are the synthesis's business). A device refuses a format it cannot
// play with kWaveBadFormat.
#include <cstdint>
#include <string>

#include "synth/SampleFormat.h"
#include "synth/SignalFormat.h"

namespace tessimar::output {

struct OutputFormat {
  int32_t sampleRate = kSampleRate;                // frames per second
  int32_t channels = kChannels;                    // interleaved, left first
  uint32_t channelMask = kStereoMask;              // their speaker positions (SignalFormat.h)
  SampleEncoding encoding = SampleEncoding::kS16;  // each sample's container, little-endian

  int32_t bytesPerFrame() const { return channels * BytesPerSample(encoding); }
  friend bool operator==(const OutputFormat&, const OutputFormat&) = default;
};

// What a run of the signal format opens its device with.
inline constexpr OutputFormat OutputFormatFor(const SignalFormat& f) {
  return OutputFormat{.sampleRate = f.sampleRate,
                      .channels = f.channels,
                      .channelMask = f.channelMask,
                      .encoding = f.encoding};
}

// The default signal format's: 44100 Hz, stereo, 16-bit.
inline constexpr OutputFormat kDefaultOutputFormat = OutputFormatFor(SignalFormat{});

// Whether a device of this program can be asked for the format: stereo at one of the rates.
inline bool IsSupportedFormat(const OutputFormat& format) {
  return format.channels == kChannels && format.channelMask == kStereoMask &&
         IsSupportedRate(format.sampleRate);
}

// "96 kHz 24-bit", "48 kHz float": the format as the refused-format message names it.
inline std::string OutputFormatCaption(const OutputFormat& format) {
  return FormatCaption(SignalFormat{.sampleRate = format.sampleRate, .encoding = format.encoding});
}

}  // namespace tessimar::output
