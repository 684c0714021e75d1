// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/PowerRows.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tessimar::view {

void PowerRows::SetAxis(int32_t rows, double floorDb) {
  rows_ = std::max(rows, 0);
  // Row r (1 .. rows) begins half a row above r, at floorDb * (r - 0.5) / rows.
  edges_.resize(static_cast<std::size_t>(rows_));
  for (int32_t r = 1; r <= rows_; ++r) {
    edges_[static_cast<std::size_t>(r - 1)] = std::pow(10.0, floorDb / 10.0 * (r - 0.5) / rows_);
  }
  // 10 log10(2) dB a doubling, rows / -floorDb rows a dB.
  rowsPerLog2_ = rows_ > 0 ? 10.0 * std::log10(2.0) * rows_ / -floorDb : 0.0;
}

int32_t PowerRows::RowOf(double power) const {
  // The number of edges at or above power, about 0.5 - log2(power) * rowsPerLog2_, with log2
  // read off the double's exponent and mantissa (log2(1 + t) as t + 0.346 t (1 - t), within
  // 0.008: under half a row for an axis of 2000 rows over 120 dB). The edges then put it
  // right, a step at most, exactly as a search among them would.
  const auto bits = std::bit_cast<uint64_t>(power);
  const double t = std::bit_cast<double>((bits & 0xFFFFFFFFFFFFFULL) | 0x3FF0000000000000ULL) - 1.0;
  const double log2 = static_cast<double>(static_cast<int32_t>((bits >> 52) & 0x7FF) - 1023) + t +
                      0.346 * t * (1.0 - t);
  const double estimate = 0.5 - log2 * rowsPerLog2_;
  auto row = static_cast<int32_t>(std::clamp(estimate, 0.0, static_cast<double>(rows_)));
  const double* edges = edges_.data();
  while (row < rows_ && edges[row] >= power) ++row;
  while (row > 0 && edges[row - 1] < power) --row;
  return row;
}

}  // namespace tessimar::view
