#pragma once
// Where PrepareSignal appends the samples of an export: the WAV writer's open data chunk, or any
// other consumer of the byte stream (tests, benchmarks, the offline player).
#include <cstddef>
#include <cstdint>

namespace tessimar {

class SampleSink {
 public:
  virtual ~SampleSink() = default;
  // Appends valueCount 16-bit values (frames x 2, left first), stored little-endian.
  // Returns false once the sink has failed or the export was cancelled; the builder then
  // stops writing and returns early. The sink keeps the reason itself.
  virtual bool WriteSamples(const int16_t* values, std::size_t valueCount) = 0;
  // Room for valueCount values in the sink's own memory, for a caller that can compute its
  // samples there and so spare the sink a copy; nullptr when the sink has none or has failed
  // (the caller then computes into a buffer of its own). The caller hands the room back with
  // WriteSamples on the same pointer and at most that count, before any other call on the sink;
  // any other call gives the room up unused (what was computed there is not taken).
  // Appends byteCount bytes of frames already encoded in the sink's sample format (a
  // SampleEncoder's output: 16-bit, 24-bit or float, little-endian). Returns false as
  // WriteSamples does; a sink of 16-bit values only (this default) takes none.
  virtual bool WriteEncoded(const unsigned char* bytes, std::size_t byteCount) {
    static_cast<void>(bytes);
    static_cast<void>(byteCount);
    return false;
  }
  virtual int16_t* Reserve(std::size_t valueCount) {
    static_cast<void>(valueCount);
    return nullptr;
  }
};

}  // namespace tessimar
