#include "synth/Generator.h"

#include "synth/ToneTable.h"

namespace tessimar {

Generator::Generator()
    : leftTable(new int16_t[kToneTableSize]()),
      rightTable(new int16_t[kToneTableSize]()),
      triggerTable(new int16_t[kToneTableSize]()),
      buffer1(new int16_t[kBufferValues]()),
      buffer2(new int16_t[kBufferValues]()) {
  header1.data = buffer1.get();
  header2.data = buffer2.get();
  // Neither waveform nor level ever changes the trigger table, so it is made once, here; every
  // owner (window, command line, export state) then has the burst without further setup.
  FillSineTable(triggerTable.get(), kTriggerGain);
}

void CopySelection(const Generator& from, Generator& to) {
  to.selection = from.selection;
  to.leftTableValid = false;
  to.rightTableValid = false;
}

}  // namespace tessimar
