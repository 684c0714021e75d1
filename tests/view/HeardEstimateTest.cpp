// SPDX-License-Identifier: GPL-3.0-or-later
// The heard frame between the device's position reports: carried on by the clock, capped,
// and taken as reported whenever a report (or an open) is new.
#include "view/HeardEstimate.h"

#include <gtest/gtest.h>

namespace tessimar::view {
namespace {

TEST(HeardEstimateTest, CarriesAReportOnByTheClockUntilTheNextOne) {
  struct Reading {
    int64_t reported;
    int64_t open;
    double now;  // seconds
    int64_t heard;
  };
  // At 48000 Hz; reports a few times a second, read every 33 ms.
  const Reading readings[] = {
      {1000, 1, 10.000, 1000},  // the first report stands
      {1000, 1, 10.033, 2584},  // 33 ms on
      {1000, 1, 10.066, 4168},
      {5800, 1, 10.100, 5800},   // a new report, a little behind the estimate: it stands
      {5800, 1, 10.200, 10600},  // 100 ms on
      {5800, 1, 10.350, 17800},  // 250 ms on: the next report is due
      {5800, 1, 10.800, 25000},  // a device that stopped answering: no more than 400 ms ahead
      {5800, 1, 11.000, 25000},
      {5800, 2, 11.010, 5800},  // the same number in a new open is a new report
      {5800, 2, 11.020, 6280},
      {0, 3, 12.000, 0},  // a new open from its start
      {0, 3, 12.010, 480},
  };
  HeardEstimate estimate;
  for (const Reading& r : readings) {
    EXPECT_EQ(estimate.At(r.reported, r.open, r.now, 48000), r.heard) << r.now;
  }
}

}  // namespace
}  // namespace tessimar::view
