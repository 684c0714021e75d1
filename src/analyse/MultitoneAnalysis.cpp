// SPDX-License-Identifier: GPL-3.0-or-later
#include "analyse/MultitoneAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analyse/PeriodicSpectrum.h"
#include "analyse/ToneAnalysis.h"

namespace tessimar::analyse {
namespace {

// The tones must carry at least ten times the power of everything else recorded (DC left out).
constexpr double kMinSignalOverRest = 10.0;

// The least share of the recording a refusal names (-200 dB): none at all reads as that.
constexpr double kLeastShare = 1e-20;

double PowerDb(double ratio) { return 10.0 * std::log10(std::max(ratio, 1e-300)); }
double AmplitudeDb(double a) { return 20.0 * std::log10(std::max(a, 1e-300)); }

}  // namespace

// Returns an empty string on success, otherwise the reason for refusing. played runs parallel to
// bins, and bins must ascend, since neighbouring entries set each tone's band.
std::string AnalyseMultitone(std::span<const double> recorded, int32_t rate,
                             std::span<const int32_t> bins, int64_t blockFrames,
                             std::span<const double> played, MultitoneReading& out) {
  out = MultitoneReading{};
  PeriodicSpectrum sp;
  if (std::string problem = ReadWholeBlocks(recorded, rate, blockFrames, sp); !problem.empty()) {
    return problem;
  }
  out.firstFrame = sp.firstFrame;
  out.blocks = sp.blocks;
  out.blockFrames = blockFrames;

  const std::size_t count = bins.size();
  std::vector<bool> isTone(sp.bins.size(), false);
  double tones = 0.0;
  for (std::size_t k = 0; k < count; ++k) {
    // bins counts cycles in one block, but the spectrum spans sp.blocks of them: 5 cycles per
    // block over 4 blocks land in bin 20.
    const auto bin = static_cast<std::size_t>(bins[k] * sp.blocks);
    isTone[bin] = true;
    tones += sp.PowerAt(bin);
  }
  double rest = 0.0;
  for (std::size_t j = 1; j < sp.bins.size(); ++j) {
    if (!isTone[j]) rest += sp.PowerAt(j);
  }
  if (count == 0 || tones < kMinSignalOverRest * rest) {
    char text[240];
    // The share is of tones and rest together: 3 against 1 is refused and reads 10 log10(0.75) =
    // -1.2 dB. The inner floor keeps the division defined when both are 0.
    std::snprintf(text, sizeof text,
                  "the recording does not hold the reference's multitone (%zu tones in blocks "
                  "of %lld frames): its tones carry %.1f dB of what was recorded",
                  count, static_cast<long long>(blockFrames),
                  PowerDb(std::max(tones / std::max(tones + rest, 1e-300), kLeastShare)));
    return text;
  }

  const double nyquist = 0.5 * rate;
  const double bandHigh = std::min(kBandHighHz, nyquist);
  double between = 0.0;
  for (std::size_t j = 1; j < sp.bins.size(); ++j) {
    const double hz = sp.Hz(j);
    if (!isTone[j] && hz >= kBandLowHz && hz <= bandHigh) between += sp.PowerAt(j);
  }
  out.betweenDb = PowerDb(between / tones);
  // The root turns a power ratio into an amplitude ratio: 0.0001 is -40 dB and 1 %.
  out.betweenPercent = 100.0 * std::sqrt(between / tones);

  auto toneHz = [&](std::size_t k) {
    return static_cast<double>(bins[k]) * rate / static_cast<double>(blockFrames);
  };
  for (std::size_t k = 0; k < count; ++k) {
    MultitoneTone t;
    t.hz = toneHz(k);
    // Amplitude takes the bin number within one block, whereas PowerAt took it times sp.blocks.
    const double a = sp.Amplitude(bins[k]);
    t.dbfs = AmplitudeDb(a);
    t.playedDbfs = AmplitudeDb(played[k]);
    t.db = AmplitudeDb(a / played[k]);
    // Geometric midpoints; a lone tone's band is an octave around it.
    const double below = k > 0 ? toneHz(k - 1) : (count > 1 ? t.hz * t.hz / toneHz(1) : t.hz / 2);
    const double above =
        k + 1 < count ? toneHz(k + 1) : (count > 1 ? t.hz * t.hz / toneHz(k - 1) : t.hz * 2);
    // An end tone's missing neighbour is mirrored at the same ratio: of tones at 100 and 400 Hz,
    // the first gets 25 Hz below and a band of 50 to 200 Hz, the second 1600 Hz above and 200 to
    // 800 Hz.
    t.bandLowHz = std::sqrt(below * t.hz);
    t.bandHighHz = std::min(std::sqrt(above * t.hz), nyquist);
    // From the band's first bin (a bin below it is skipped by the test) to its end.
    const double binsPerHz = static_cast<double>(sp.blocks * sp.period) / rate;
    double p = 0.0;
    for (auto j = std::max<std::size_t>(1, static_cast<std::size_t>(t.bandLowHz * binsPerHz));
         j < sp.bins.size(); ++j) {
      const double hz = sp.Hz(j);
      // The band is half open, so a bin on the edge two tones share counts for the upper one
      // alone.
      if (hz >= t.bandHighHz) break;
      if (!isTone[j] && hz >= t.bandLowHz) p += sp.PowerAt(j);
    }
    // Measured against the power of all tones, as out.betweenDb is, not against this tone's own.
    t.betweenDb = PowerDb(p / tones);
    out.tones.push_back(t);
  }
  return {};
}

}  // namespace tessimar::analyse
