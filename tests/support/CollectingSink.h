#pragma once
// A sample sink for the tests that keeps every value it is given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "synth/SampleSink.h"

namespace tessimar::testing {

// Keeps every value it is given; can be told to fail after a number of writes, or to refuse a
// write that would take it past a number of values (a full disk).
class CollectingSink final : public SampleSink {
 public:
  bool WriteSamples(const int16_t* values, std::size_t valueCount) override {
    ++writes;
    if (failAfterWrites >= 0 && writes > failAfterWrites) return false;
    if (refuseBeyondValues >= 0 &&
        static_cast<int64_t>(samples.size() + valueCount) > refuseBeyondValues) {
      return false;
    }
    samples.insert(samples.end(), values, values + valueCount);
    return true;
  }
  std::size_t bytes() const { return samples.size() * 2; }
  std::vector<int16_t> samples;
  int writes = 0;
  int failAfterWrites = -1;         // negative: never fails
  int64_t refuseBeyondValues = -1;  // negative: no limit
};

}  // namespace tessimar::testing
