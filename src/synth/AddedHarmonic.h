// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The harmonics added to the sine of the "harmonics" signal (HarmonicTone.h), and their text.
//
// Text: a comma-separated list of N:DBC or N:DBC@DEG, e.g. "2:-60,3:-70@90":
//   N    the harmonic's order, a whole number 2 .. 10, each order at most once
//   DBC  its level in dB relative to the fundamental (dBc), -200 .. 0
//   DEG  its phase in degrees, -360 .. 360 (default 0): the harmonic is
//        a x sin(2 pi N f t + DEG), where the fundamental is sin(2 pi f t)
// "none" is the list of no harmonics (a plain sine on exact bins).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessimar {

struct AddedHarmonic {
  int32_t order = 2;          // 2 .. 10
  double levelDbc = -60.0;    // dB relative to the fundamental, -200 .. 0
  double phaseDegrees = 0.0;  // -360 .. 360

  bool operator==(const AddedHarmonic&) const = default;
};

inline constexpr int32_t kLowestAddedHarmonic = 2;
inline constexpr int32_t kHighestAddedHarmonic = 10;
inline constexpr double kLowestHarmonicDbc = -200.0;
inline constexpr double kHighestPhaseDegrees = 360.0;

// What plays when the selection names no list: the 2nd at -60 dBc and the 3rd at -70 dBc, both
// in sine phase (THD 0.105 %).
inline const std::vector<AddedHarmonic> kDefaultHarmonics = {{2, -60.0, 0.0}, {3, -70.0, 0.0}};

// The list a text gives, in the order typed; problem says in words what is wrong when the text
// is no such list (and the list is then empty).
struct ParsedHarmonics {
  std::vector<AddedHarmonic> harmonics;
  std::string problem;
};
ParsedHarmonics ParseHarmonics(std::string_view text);

// The text that parses back to the same list: "2:-60,3:-70@90"; "none" for an empty one.
std::string HarmonicsText(const std::vector<AddedHarmonic>& harmonics);

}  // namespace tessimar
