// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds a raw file of interleaved 32-bit floats to the live tone meter as an input would deliver
// it, in pieces of uneven size, and prints a reading every quarter second of input, one line each:
//   STATE HZ LEVEL_DBFS RMS_DBFS THDN_DB THDN_PERCENT
// (STATE: waiting, silent, notone, tone). live_meter_test.py writes the files and checks the lines.
//
// Usage: tessimar_live_meter_probe RATE CHANNELS CHANNEL FILE
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "analyse/LiveToneMeter.h"

namespace {

const char* StateWord(tessimar::analyse::LiveToneReading::State s) {
  using State = tessimar::analyse::LiveToneReading::State;
  switch (s) {
    case State::kWaiting: return "waiting";
    case State::kSilent: return "silent";
    case State::kNoTone: return "notone";
    case State::kTone: return "tone";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s RATE CHANNELS CHANNEL FILE\n", argv[0]);
    return 2;
  }
  const double rate = std::atof(argv[1]);
  const int channels = std::atoi(argv[2]);
  const int channel = std::atoi(argv[3]);
  std::ifstream in(argv[4], std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  if (!in.eof() && in.fail()) {
    std::fprintf(stderr, "cannot read %s\n", argv[4]);
    return 2;
  }
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::copy(bytes.begin(),
            bytes.begin() + static_cast<std::ptrdiff_t>(samples.size() * sizeof(float)),
            reinterpret_cast<char*>(samples.data()));
  const int64_t frames = static_cast<int64_t>(samples.size()) / channels;

  tessimar::analyse::LiveToneMeter meter(rate);
  // Pieces of 1 .. 4 ms and 1 .. 40 ms in turn, like a sound server's fragments.
  const int64_t pieces[] = {static_cast<int64_t>(rate * 0.001), static_cast<int64_t>(rate * 0.04),
                            static_cast<int64_t>(rate * 0.004), 1,
                            static_cast<int64_t>(rate * 0.013)};
  const auto readEvery = static_cast<int64_t>(rate / 4);
  int64_t done = 0;
  int64_t nextRead = readEvery;
  std::size_t piece = 0;
  while (done < frames) {
    const int64_t n = std::min<int64_t>(std::max<int64_t>(1, pieces[piece++ % 5]), frames - done);
    meter.Push(samples.data() + done * channels, n, channels, channel);
    done += n;
    if (done >= nextRead || done == frames) {
      nextRead += readEvery;
      const tessimar::analyse::LiveToneReading r = meter.Read();
      std::printf("%s %.6f %.4f %.4f %.4f %.6f\n", StateWord(r.state), r.hz, r.levelDbfs, r.rmsDbfs,
                  r.thdnDb, r.thdnPercent);
    }
  }
  return 0;
}
