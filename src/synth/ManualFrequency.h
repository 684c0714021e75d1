#pragma once
// The manual-frequency bars: a bar position maps to a frequency between f1 (bottom) and f2 (top).
#include <cstdint>

namespace tessimar {

struct Generator;

// d = max - position, r = max - min. Linear: (f2 - f1) x d / r + f1; log:
// exp(ln(f2 / f1) x d / r) x f1; extended precision, in the order written.
long double BarFrequency(int32_t min, int32_t max, int32_t position, int32_t f1, int32_t f2,
                         uint8_t sweepLinear);

// What PrepareSignal calls in "Manual" to set leftFrequency and rightFrequency from the bars, as
// the bars' change handlers do (left first, then right). The window implements it with its
// sliders; ManualBars below is the plain form the command line uses.
class ManualTuning {
 public:
  virtual ~ManualTuning() = default;
  virtual void ApplyManualFrequencies(Generator& g) = 0;
};

// Two bars without widgets, with the lock rule of the window's handlers.
struct TrackBarState {
  int32_t min = 0;
  int32_t max = 10;
  int32_t position = 10;
};

class ManualBars final : public ManualTuning {
 public:
  TrackBarState left;
  TrackBarState right;

  // Gives both bars the range 1..stepCount and puts them at Max (f1), as choosing "Manual" does.
  void SetUp(int32_t stepCount);
  void ApplyManualFrequencies(Generator& g) override;
};

}  // namespace tessimar
