// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// 24-bit samples (int32_t values on the 24-bit grid, SampleGrid.h) as the three little-endian
// bytes each that the files and the sound servers take.
#include <cstddef>
#include <cstdint>

namespace tessimar {

// count samples into out[0 .. 3 x count): the low three bytes of each, lowest first. Nothing
// past 3 x count bytes is written.
void Pack24(const int32_t* values, std::size_t count, unsigned char* out);

}  // namespace tessimar
