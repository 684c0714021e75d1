// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of the spectrum's dB axis: each power at the row its level rounds to, for axes from
// one row to a tall window's, at the powers where rows begin, either side of them, at silence,
// above full scale and spread over the whole range.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "view/PowerRows.h"

namespace tessimar::view {
namespace {

constexpr double kFloorDb = -120.0;

// The row by the logarithm: h * dB / floor rounded, dB clamped to the axis. -1 where the level
// lies too near a half row for the rounding of the two ways to be compared.
int32_t RowByLog(double power, int32_t rows) {
  const double db = power > 0.0 ? 10.0 * std::log10(power) : kFloorDb;
  const double at = rows * std::clamp(db, kFloorDb, 0.0) / kFloorDb;
  if (std::fabs(at - std::floor(at) - 0.5) < 1e-9) return -1;
  return static_cast<int32_t>(std::lround(at));
}

TEST(PowerRowsTest, EachPowerIsAtTheRowItsLevelRoundsTo) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> log10Power(-16.0, 1.0);
  for (const int32_t rows : {1, 2, 7, 150, 243, 600, 2000}) {
    SCOPED_TRACE(rows);
    PowerRows axis;
    axis.SetAxis(rows, kFloorDb);
    std::vector<double> powers = {0.0, 1e-300, 5e-324, 1e-12, 1e-6, 0.5, 1.0, 2.0, 1e10};
    for (int32_t r = 0; r <= rows; ++r) {
      const double edge = std::pow(10.0, kFloorDb / 10.0 * (r - 0.5) / rows);
      powers.insert(powers.end(), {edge * (1 - 1e-6), edge * (1 + 1e-6)});
    }
    for (int i = 0; i < 20000; ++i) powers.push_back(std::pow(10.0, log10Power(random)));
    int compared = 0;
    for (const double p : powers) {
      const int32_t expected = RowByLog(p, rows);
      if (expected < 0) continue;
      ++compared;
      ASSERT_EQ(axis.RowOf(p), expected) << "power " << p;
    }
    EXPECT_GT(compared, 20000);
  }
}

}  // namespace
}  // namespace tessimar::view
