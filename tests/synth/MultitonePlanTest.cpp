// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement multitone's design: the product check on sets made to hold each kind of
// product, the block lengths of every rate, the default bins (odd, free, inside their bands, the
// same in hertz wherever the bin spacing is), and a plan that cannot be kept free refused.
// Exported files are measured apart from the program by tests/signals/analyse_multitone.py.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/MultitonePlan.h"

namespace tessimar {
namespace {

TEST(MultitonePlan, ProductCheckFindsEveryKindOfProduct) {
  struct Case {
    const char* what;
    std::vector<int32_t> bins;
    bool free;
  };
  for (const Case& c :
       {Case{"none", {}, true}, Case{"one tone", {7}, true}, Case{"far apart", {29, 37, 47}, true},
        Case{"2a", {5, 10}, false}, Case{"3a", {5, 15}, false}, Case{"a + b", {3, 5, 8}, false},
        Case{"a - b", {3, 8, 11}, false}, Case{"2a + b", {3, 5, 11}, false},
        Case{"2a - b", {5, 7, 9}, false}, Case{"b - 2a", {3, 13, 7}, false},
        Case{"a bin twice", {7, 7}, false}, Case{"DC", {0, 7}, false}}) {
    EXPECT_EQ(ProductFree(c.bins), c.free) << c.what;
  }
}

TEST(MultitonePlan, BlockIsAPowerOfTwoScaledWithTheRate) {
  for (const auto& [rate, frames] :
       {std::pair{44100, 65536}, std::pair{48000, 65536}, std::pair{88200, 131072},
        std::pair{96000, 131072}, std::pair{176400, 262144}, std::pair{192000, 262144}}) {
    EXPECT_EQ(MultitoneLength(MultitonePlan{}, rate), frames) << rate;
  }
  MultitonePlan longer;
  longer.length = 1048576;
  EXPECT_EQ(MultitoneLength(longer, 44100), 1048576);
}

TEST(MultitonePlan, DefaultTonesAreOddFreeAndInTheirBands) {
  const std::vector<double> centres = MultitoneCentres(MultitonePlan{});
  ASSERT_EQ(centres.size(), 31u);
  EXPECT_NEAR(centres.front(), 19.953, 0.001);
  EXPECT_NEAR(centres.back(), 19952.6, 0.1);
  for (const int32_t rate : {44100, 48000, 96000, 192000}) {
    SCOPED_TRACE(rate);
    const MultitoneDesign d = DesignMultitone(MultitonePlan{}, rate);
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.bins.size(), 31u);
    ASSERT_EQ(d.phases.size(), 31u);
    EXPECT_TRUE(ProductFree(d.bins));
    for (std::size_t k = 0; k < d.bins.size(); ++k) {
      EXPECT_EQ(d.bins[k] % 2, 1);
      const double hz = static_cast<double>(d.bins[k]) * rate / static_cast<double>(d.frames);
      EXPECT_LE(std::fabs(std::log10(hz / centres[k])), 0.05) << hz;  // half a third-octave
    }
  }
  // Where the bin spacing is the same in hertz, so are the tones.
  EXPECT_EQ(PlaceMultitoneBins(MultitonePlan{}, 48000).bins,
            PlaceMultitoneBins(MultitonePlan{}, 192000).bins);
}

TEST(MultitonePlan, PlanThatCannotBeKeptFreeIsRefused) {
  MultitonePlan dense;
  dense.spacing = ToneSpacing::kLinear;
  dense.count = 200;
  dense.fromHz = 100.0;
  dense.toHz = 10000.0;
  const MultitoneDesign d = PlaceMultitoneBins(dense, 44100);
  EXPECT_NE(d.error.find("free of second and third-order products"), std::string::npos);
  EXPECT_TRUE(d.bins.empty());
  MultitonePlan empty;
  empty.fromHz = 1030.0;
  empty.toHz = 1200.0;  // no third-octave centre (1000, 1259 Hz) within 2 % of them
  EXPECT_NE(PlaceMultitoneBins(empty, 44100).error, "");
}

}  // namespace
}  // namespace tessimar
