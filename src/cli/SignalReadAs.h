// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What `tessimar analyse` reads of a signal on one channel, decided from its selection alone:
// `tessimar measure` refuses with it before anything plays what analyse would then refuse.

#include <string>

#include "synth/Generator.h"

namespace tessimar::cli {

struct SignalReadAs {
  std::string speedName;         // the speed's short form, "?" for none
  bool sweep = false;            // the synchronized sweep
  bool tone = false;             // a steady tone: no sweep, harmonics
  bool twoTone = false;          // SMPTE, DIN, CCIF
  bool multitone = false;        // the measurement multitone
  long double gain = 0.0L;       // the channel's
  long double otherGain = 0.0L;  // the other channel's
  // A quiet channel: its noise, and the crosstalk of a steady tone on the other one.
  bool quiet = false;

  // A signal none of the readings take plays on the channel.
  bool unread() const { return !quiet && !sweep && !tone && !twoTone && !multitone; }
  // Nothing plays on the channel, and something other than a steady tone on the other one.
  bool crosstalkUnread() const { return gain == 0.0L && !quiet; }
};

// channel 1 (left) or 2 (right).
SignalReadAs SignalReadAsOf(const Selection& s, int channel);

}  // namespace tessimar::cli
