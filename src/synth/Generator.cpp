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
  to.speedMode = from.speedMode;
  to.sweepLinear = from.sweepLinear;
  to.channelMode = from.channelMode;
  to.rangeIndex = from.rangeIndex;
  to.lockFrequencies = from.lockFrequencies;
  to.f1 = from.f1;
  to.f2 = from.f2;
  to.userF1 = from.userF1;
  to.userF2 = from.userF2;
  to.stepCount = from.stepCount;
  to.stepMillis = from.stepMillis;
  to.markersEnabled = from.markersEnabled;

  to.waveform = from.waveform;
  to.declick = from.declick;
  to.trigger = from.trigger;

  to.leftGain = from.leftGain;
  to.rightGain = from.rightGain;

  to.leftFrequency = from.leftFrequency;
  to.rightFrequency = from.rightFrequency;
  to.leftPhase = from.leftPhase;
  to.rightPhase = from.rightPhase;
  to.noise = from.noise;

  // The target's tables were made for whatever it held before.
  to.leftTableValid = false;
  to.rightTableValid = false;
  to.pinkNoise = from.pinkNoise;
}

}  // namespace tessimar
