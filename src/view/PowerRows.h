// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The row of a power on a dB axis of a given height: row 0 at 0 dB, row h at the floor, each
// row holding the levels that round to it (10 log10(power) at h * dB / floor, rounded). Found
// from the powers where the rows begin, not from a logarithm: the spectrum view asks for two
// rows a pixel column at every picture.
#include <cstdint>
#include <vector>

namespace tessimar::view {

class PowerRows {
 public:
  // rows: the axis' height in rows (0 .. rows); floorDb: the level at its bottom (below 0).
  void SetAxis(int32_t rows, double floorDb);
  int32_t rows() const { return rows_; }
  // 0 .. rows; a power of 1 (a full-scale sine's bin) or more is row 0, silence the bottom.
  int32_t RowOf(double power) const;

 private:
  int32_t rows_ = 0;
  double rowsPerLog2_ = 0.0;   // rows a doubling of the power moves down
  std::vector<double> edges_;  // edges_[r - 1]: the highest power at row r, falling
};

}  // namespace tessimar::view
