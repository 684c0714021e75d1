#pragma once
// Turns samples computed in full-scale units (+-1.0 is full scale) into the bytes of a format's
// encoding, little-endian: 16-bit as round(x x 32767), 24-bit as round(x x 8388607), both
// limited to their range, float as the nearest 32-bit float (not limited). With TPDF dither
// (16-bit only), triangular noise of +-1 LSB (the difference of two uniform values) is added
// before rounding; its generator has a fixed seed, so an export is the same every time.
//
// The 16-bit scale is the tone table's: a table value v given as v / 32767 comes out as v.
#include <cstddef>
#include <cstdint>

#include "synth/Noise.h"
#include "synth/SignalFormat.h"

namespace tessimar {

class SampleEncoder {
 public:
  explicit SampleEncoder(const SignalFormat& format);

  // Encodes count values (frames x 2, left first) into out, which has room for
  // count x BytesPerSample(encoding) bytes. Never allocates.
  void Encode(const double* values, std::size_t count, unsigned char* out);

  int32_t bytesPerSample() const { return bytesPerSample_; }

 private:
  SampleEncoding encoding_ = SampleEncoding::kS16;
  bool dither_ = false;
  int32_t bytesPerSample_ = 2;
  NoiseSource ditherNoise_;
};

}  // namespace tessimar
