/*
 * Scales floating-point samples to the encoding fixed at construction and writes them byte by
 * byte, so the result does not depend on the host's byte order. The dither generator is a member
 * and runs on between Encode calls instead of starting again with each block.
 */
#include "synth/SampleEncoder.h"

#include <cmath>
#include <cstring>

namespace tessimar {
namespace {

constexpr uint64_t kDitherSeed = 0x7E55'1A2D'D17E'2024u;

// Lowest byte first: a 16-bit -2 arrives as 0xFFFFFFFE and is stored as FE FF.
void Store(unsigned char* out, uint32_t v, int32_t bytes) {
  for (int32_t i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Limits before the cast, because converting an out-of-range double to int32_t is undefined.
int32_t Limited(double v, double low, double high) {
  if (v > high) v = high;
  if (v < low) v = low;
  return static_cast<int32_t>(v);
}

}  // namespace

SampleEncoder::SampleEncoder(const SignalFormat& format)
    : encoding_(format.encoding),
      dither_(format.dither == DitherKind::kTpdf && format.encoding == SampleEncoding::kS16),
      bytesPerSample_(BytesPerSample(format.encoding)),
      ditherNoise_(kDitherSeed) {}

void SampleEncoder::Encode(const double* values, std::size_t count, unsigned char* out) {
  switch (encoding_) {
    case SampleEncoding::kS16:
      for (std::size_t i = 0; i < count; ++i) {
        double v = values[i] * 32767.0;
        // Added after scaling, so the noise is in units of one 16-bit step.
        if (dither_) v += ditherNoise_.Next() - ditherNoise_.Next();
        const int32_t s = Limited(std::nearbyint(v), -32768.0, 32767.0);
        Store(out + 2 * i, static_cast<uint32_t>(s), 2);
      }
      break;
    case SampleEncoding::kS24:
      for (std::size_t i = 0; i < count; ++i) {
        const int32_t s = Limited(std::nearbyint(values[i] * 8388607.0), -8388608.0, 8388607.0);
        Store(out + 3 * i, static_cast<uint32_t>(s), 3);
      }
      break;
    case SampleEncoding::kF32:
      for (std::size_t i = 0; i < count; ++i) {
        const auto f = static_cast<float>(values[i]);
        uint32_t bits = 0;
        // Copies the float's bit pattern; a cast would convert its value.
        std::memcpy(&bits, &f, sizeof bits);
        Store(out + 4 * i, bits, 4);
      }
      break;
  }
}

}  // namespace tessimar
