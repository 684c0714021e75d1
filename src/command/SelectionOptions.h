// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command-line options that make the same one-pass export as a window's Selection (File >
// Save As): speed, range, F1/F2, sweep mode, waveform, channels, the levels found back from the
// gains, de-click, trigger, and a step count and duration that give the selection's plan.
#include <cstdint>
#include <optional>

#include "command/CommandOptions.h"

namespace tessimar {
struct Selection;
}

namespace tessimar::command {

// nullopt when no command line writes the same samples: white noise (the window's noise source
// has no seed to name), a gain no level gives, or a plan no whole-second duration gives.
std::optional<CommandOptions> OptionsForSelection(const Selection& s);

}  // namespace tessimar::command
