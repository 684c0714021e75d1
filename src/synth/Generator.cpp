// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/Generator.h"

#include "synth/BandLimitedTable.h"
#include "synth/PreciseOscillator.h"

namespace tessimar {

void SetPhases(RunState& run, uint32_t left30, uint32_t right30) {
  run.leftPhase = left30 & kPhaseMask;
  run.rightPhase = right30 & kPhaseMask;
  run.leftPhase64 = PrecisePhaseOf(run.leftPhase);
  run.rightPhase64 = PrecisePhaseOf(run.rightPhase);
}

Generator::Generator()
    : leftWave(std::make_unique<BandLimitedTable>()),
      rightWave(std::make_unique<BandLimitedTable>()) {
  // Every owner (window, command line, export state) has the 16-bit tables and the burst's
  // table without further setup.
  tables16.Allocate();
}

Generator::~Generator() = default;

void CopySelection(const Generator& from, Generator& to) {
  to.selection = from.selection;
  to.leftTableValid = false;
  to.rightTableValid = false;
}

}  // namespace tessimar
