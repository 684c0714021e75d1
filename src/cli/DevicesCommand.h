// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// `tessimar devices [--inputs] [--json]`: the output devices, one a line, then the inputs; and
// the choice of an output for `tessimar play --device`.
#include <cstdint>
#include <optional>
#include <string>

#include "audio/SoundModule.h"

namespace tessimar::cli {

// argv[0] is "devices". Prints the list on standard output; returns the exit status.
int RunDevices(int argc, char** argv);

// The sound back ends from their module, or nullptr after printing "COMMAND: cannot load the
// sound output (...)" on standard error (the command then exits with status 1).
const audio::SoundBackEnds* LoadSoundOutput(const char* command);

// The device id that text (an id or a name from the list; empty: the default) stands for, or
// nullopt after printing on standard error "COMMAND: no output device named ..." (with the id
// or name meant when one is close), the reason the list could not be read (a sound server that
// does not answer), or, for a JACK device whose server runs at another rate than sampleRate
// (Hz), the server's rate and the --rate that plays there.
std::optional<std::string> ChooseOutputDevice(const audio::SoundBackEnds& sound,
                                              const char* command, const std::string& text,
                                              int32_t sampleRate);

}  // namespace tessimar::cli
