#include "synth/Generator.h"

#include <cstdlib>
#include <new>

#include "synth/BandLimitedTable.h"
#include "synth/ToneTable.h"

namespace tessimar {

namespace {

int16_t* ZeroedSamples(std::size_t values) {
  void* p = std::calloc(values, sizeof(int16_t));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<int16_t*>(p);
}

}  // namespace

void Generator::FreeSamples::operator()(int16_t* p) const { std::free(p); }

Generator::Generator()
    : leftTable(new int16_t[kToneTableSize]()),
      rightTable(new int16_t[kToneTableSize]()),
      triggerTable(new int16_t[kToneTableSize]()),
      leftWave(std::make_unique<BandLimitedTable>()),
      rightWave(std::make_unique<BandLimitedTable>()),
      buffer1(ZeroedSamples(kBlockCapacityValues)),
      buffer2(ZeroedSamples(kBlockCapacityValues)) {
  header1.data = buffer1.get();
  header2.data = buffer2.get();
  // Neither waveform nor level ever changes the trigger table, so it is made once, here; every
  // owner (window, command line, export state) then has the burst without further setup.
  FillSineTable(triggerTable.get(), kTriggerGain);
}

Generator::~Generator() = default;

void CopySelection(const Generator& from, Generator& to) {
  to.selection = from.selection;
  to.leftTableValid = false;
  to.rightTableValid = false;
}

}  // namespace tessimar
