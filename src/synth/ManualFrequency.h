// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The manual-frequency bars: a bar position maps to a frequency between f1 (bottom) and f2 (top).
#include <cstdint>

namespace tessimar {

struct Generator;

// d = max - position, r = max - min. Linear: (f2 - f1) x d / r + f1; log:
// exp(ln(f2 / f1) x d / r) x f1; extended precision, in the order written.
long double BarFrequency(int32_t min, int32_t max, int32_t position, int32_t f1, int32_t f2,
                         bool sweepLinear);

// The same between ends with fractions of a hertz (f1 + f1Millis / 1000 and f2 + f2Millis / 1000
// of a format other than the default), kept in extended precision.
long double FineBarFrequency(int32_t min, int32_t max, int32_t position, long double f1,
                             long double f2, bool sweepLinear);

// What PrepareSignal calls in "Manual" to set leftFrequency and rightFrequency from the bars, as
// the bars' change handlers do (left first, then right). The window implements it with its
// sliders; ManualBars below is the plain form the command line uses.
class ManualTuning {
 public:
  virtual ~ManualTuning() = default;
  virtual void ApplyManualFrequencies(Generator& g) = 0;
};

struct TrackBarState {
  int32_t min = 0;
  int32_t max = 10;
  int32_t position = 10;
};

// Two manual bars as their lock rule sees them: the window's sliders, or ManualBars below.
class ManualBarPair {
 public:
  virtual ~ManualBarPair() = default;
  virtual TrackBarState Bar(bool left) const = 0;
  // Puts a bar at position as a move would (a slider then runs its own change handler).
  // Returns false when this pair cannot move it: the window's sliders belong to the window's
  // own state, not to a copy an export works on.
  virtual bool MoveBar(bool left, int32_t position) = 0;
  // The frequency a bar's handler has just given its channel, for the bar's label.
  virtual void FrequencyShown(bool /*left*/, long double /*hz*/) {}
};

// A bar's change handler: the bar gives its channel the frequency of its position. With the
// lock on and the other bar elsewhere, the other bar is moved to the same position and its
// channel takes this bar's frequency.
void ManualBarChanged(Generator& g, ManualBarPair& bars, bool left);

// Both frequencies as "Manual" starts them: the left bar's handler, then the right bar's unless
// the lock keeps the bars apart (a copy whose bars could not follow plays the left frequency on
// both channels).
void ApplyManualBars(Generator& g, ManualBarPair& bars);

// Two bars without widgets: the command line's.
class ManualBars final : public ManualTuning, public ManualBarPair {
 public:
  TrackBarState left;
  TrackBarState right;

  // Gives both bars the range 1..stepCount and puts them at Max (f1), as choosing "Manual" does.
  void SetUp(int32_t stepCount);
  void ApplyManualFrequencies(Generator& g) override { ApplyManualBars(g, *this); }
  TrackBarState Bar(bool isLeft) const override { return isLeft ? left : right; }
  bool MoveBar(bool isLeft, int32_t position) override;
};

}  // namespace tessimar
