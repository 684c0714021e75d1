// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A playing stream the sound server has moved to another sink: its own sink was removed (a card
// unplugged, a module unloaded), and the server rescued the stream onto another, or someone
// moved it in the desktop's sound settings. What the owner of the stream learns of it.
#include <string>

namespace tessimar::audio {

struct StreamMove {
  std::string sink;             // the sink it plays on now, by its name on the server
  std::string description;      // that sink as the desktop shows it (its name when it has none)
  bool openedSinkGone = false;  // the sink the open asked for by name is no longer there
};

}  // namespace tessimar::audio
