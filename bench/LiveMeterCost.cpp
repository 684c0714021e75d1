// SPDX-License-Identifier: GPL-3.0-or-later
// What the live tone meter costs: the thread's CPU time to push SECONDS of stereo input in 10 ms
// pieces (as the window's timer hands it over) and read it four times a second, as a share of
// one core, at each rate the window plays. Goal: under 2 %.
// Usage: tessimar_live_meter_cost [SECONDS]   (default 20)
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "analyse/LiveToneMeter.h"

namespace {

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  std::printf("live tone meter: %.0f s of stereo input a rate, read 4 times a second\n", seconds);
  std::printf("%8s %12s %12s %12s\n", "rate", "per reading", "core share", "last THD+N");
  int worst = 0;
  for (const int rate : {44100, 48000, 96000, 192000}) {
    // One second of a 1 kHz tone with a -80 dBc harmonic, pushed again and again.
    std::vector<float> second(static_cast<std::size_t>(2 * rate));
    for (int i = 0; i < rate; ++i) {
      const double t = static_cast<double>(i) / rate;
      const double v = 0.5 * std::sin(2 * std::numbers::pi * 1000.0 * t) +
                       5e-5 * std::sin(2 * std::numbers::pi * 2000.0 * t);
      second[static_cast<std::size_t>(2 * i)] = static_cast<float>(v);
      second[static_cast<std::size_t>(2 * i + 1)] = static_cast<float>(v);
    }
    tessimar::analyse::LiveToneMeter meter(rate);
    const int piece = rate / 100;
    const int readEvery = 25;  // pieces: a quarter second
    tessimar::analyse::LiveToneReading last;
    long readings = 0;
    const double start = ThreadCpuSeconds();
    for (int s = 0; s < static_cast<int>(seconds); ++s) {
      for (int p = 0; p < 100; ++p) {
        meter.Push(second.data() + static_cast<std::size_t>(2 * p * piece), piece, 2, 0);
        if ((p + 1) % readEvery == 0) {
          last = meter.Read();
          ++readings;
        }
      }
    }
    const double used = ThreadCpuSeconds() - start;
    const double share = 100.0 * used / seconds;
    std::printf("%8d %9.3f ms %10.3f %% %9.2f dB\n", rate,
                1e3 * used / static_cast<double>(readings), share, last.thdnDb);
    if (share >= 2.0) worst = 1;
  }
  return worst;
}
