// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The measurement multitone's own options (synth/MultitonePlan.h): --spacing, --count, --from,
// --to, --length and --level-sets, which apply to --signal measurement-multitone only.
#include <string>

#include "command/CommandOptions.h"

namespace CLI {
class App;
}

namespace tessimar::cli {

void AddMultitoneOptions(CLI::App& app, command::CommandOptions& o);

// The options' values into o.multitone, after the speed and the levels are known: each value in
// its range, the tones placeable at the rate, and at --level-sets tone or rms a sum that stays
// within full scale at the channels' levels. "" when fine, else a one-line usage message.
std::string FinishMultitoneOptions(command::CommandOptions& o);

}  // namespace tessimar::cli
