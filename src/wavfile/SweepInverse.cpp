// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavfile/SweepInverse.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "synth/Generator.h"
#include "synth/SampleGrid.h"
#include "synth/SweepSignal.h"
#include "wavfile/SignalDescription.h"
#include "wavfile/WavWriter.h"

namespace tessimar::wavfile {
namespace {

// Frames computed at a time.
constexpr int64_t kPieceFrames = 8192;

// One value on T's grid as the encoding's bytes, at out; returns the bytes written.
template <class T>
std::size_t EncodeValue(double v, unsigned char* out) {
  const T q = QuantiseDouble<T>(v * static_cast<double>(SampleGrid<T>::kFullScale));
  if constexpr (SampleGrid<T>::kEncoding == SampleEncoding::kS24) {
    // Unsigned, so that the shifts simply pick out the low three bytes of the two's complement
    // value: -1 goes out as FF FF FF.
    const auto u = static_cast<uint32_t>(q);
    out[0] = static_cast<unsigned char>(u);
    out[1] = static_cast<unsigned char>(u >> 8);
    out[2] = static_cast<unsigned char>(u >> 16);
    return 3;
  } else {
    std::memcpy(out, &q, sizeof q);
    return sizeof q;
  }
}

// Fills one buffer again and again, so memory use does not grow with the sweep's length. Stops at
// the first failed Write and passes its false on to the caller.
template <class T>
bool WriteInverse(const SweepShape& shape, WavWriter& writer) {
  // 24-bit values are computed in an int32_t but packed into 3 bytes, so sizeof(T) would be wrong
  // for them. This has to agree with what EncodeValue returns, as it sizes the buffer.
  constexpr std::size_t kBytes = SampleGrid<T>::kEncoding == SampleEncoding::kS24 ? 3 : sizeof(T);
  std::vector<unsigned char> piece(static_cast<std::size_t>(kPieceFrames) * 2 * kBytes);
  for (int64_t m = 0; m < shape.sweepFrames; m += kPieceFrames) {
    // The last piece may be shorter: 441000 frames make 53 pieces of 8192 and one of 6824.
    const int64_t count = std::min(kPieceFrames, shape.sweepFrames - m);
    unsigned char* out = piece.data();
    for (int64_t j = 0; j < count; ++j) {
      // Takes the frame's index in the whole filter, so the values do not depend on the piece
      // size.
      const double h = InverseValue(shape, m + j);
      out += EncodeValue<T>(h, out);  // left
      out += EncodeValue<T>(h, out);  // right
    }
    if (!writer.Write(piece.data(), static_cast<std::size_t>(out - piece.data()))) return false;
  }
  return true;
}

// The one place where a selection becomes a shape, so that the samples and the gain and delay in
// the text describe the same sweep.
SweepShape ShapeOf(const Selection& s) {
  return SweepShapeOf(s, s.format.sampleRate, s.speedMode != kLinearSweep);
}

}  // namespace

std::string InverseFilterText(const Selection& s) {
  const SweepShape shape = ShapeOf(s);
  char text[160];
  std::snprintf(text, sizeof text, "pass-band gain %.6g at full scale, impulse at frame %lld",
                InverseGain(shape),
                static_cast<long long>(shape.leadFrames + shape.sweepFrames - 1));
  return text;
}

ExportResult ExportSweepInverse(const Selection& s, const std::filesystem::path& target,
                                ExportProgress* progress, const std::string* describedComment) {
  const SweepShape shape = ShapeOf(s);
  SignalFormat format = s.format;
  SignalDescription description;
  if (describedComment != nullptr) {
    description.comment = *describedComment + "; inverse filter: " + InverseFilterText(s);
  }
  // Counts the sweep's frames without its lead, just as WriteInverse loops over them; the two must
  // stay in step.
  const int64_t bytes = shape.sweepFrames * BytesPerFrame(format);
  return WriteWaveFile(
      target, bytes,
      [&](WavWriter& writer) {
        switch (format.encoding) {
          case SampleEncoding::kS16: return WriteInverse<int16_t>(shape, writer);
          case SampleEncoding::kS24: return WriteInverse<int32_t>(shape, writer);
          case SampleEncoding::kF32: return WriteInverse<float>(shape, writer);
        }
        // Reached only with an encoding outside the three cases; nothing has been written then.
        return false;
      },
      progress, describedComment != nullptr ? &description : nullptr, format);
}

}  // namespace tessimar::wavfile
