#include "synth/SpeedMode.h"

#include <utility>

namespace tessimar {

std::optional<uint8_t> SpeedModeFromItemText(std::string_view text) {
  static constexpr std::pair<std::string_view, uint8_t> kCodes[] = {
      {"Fast (stepped)", kFastStepped}, {"Fast (smooth)", kFastSmooth},
      {"White noise", kWhiteNoise},     {"Pink noise", kPinkNoise},
      {"Impulse", kImpulse},            {"Slow", kSlow},
      {"Slow - loop", kSlowLoop},       {"Manual", kManual},
      {"No sweep", kNoSweep}};
  for (const auto& [item, code] : kCodes) {
    if (item == text) return code;
  }
  return std::nullopt;
}

}  // namespace tessimar
