// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the two channels relate.
#include <array>
#include <cstdint>
#include <string_view>

namespace tessimar {

// The values are the positions of the channel items.
enum class ChannelMode : uint8_t {
  kInPhase = 0,      // "In phase": both channels alike, each at its own level
  k180 = 1,          // "180° phase": the right channel inverted
  kIndependent = 2,  // "Independent": as in phase, the two levels and bars unlocked
  k90 = 3,           // "90° phase": the right channel a quarter cycle ahead
};

// The channel-relation items in the order of ChannelMode.
inline constexpr std::array<std::string_view, 4> kChannelItems = {"In phase", "180\u00B0 phase",
                                                                  "Independent", "90\u00B0 phase"};

// The relation of an item position; nothing selected (or anything else) is "In phase".
constexpr ChannelMode ChannelModeOfItem(int32_t item) {
  return item >= 0 && item < static_cast<int32_t>(kChannelItems.size())
             ? static_cast<ChannelMode>(item)
             : ChannelMode::kInPhase;
}

}  // namespace tessimar
