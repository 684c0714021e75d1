// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The signal window's scope: both channels over a time base, triggered so that a steady tone
// stands still, magnified by a power of two to fill the view. The time base is automatic (three
// periods of the frequency heard, from 1 to 150 ms; 20 ms when there is none) unless set by hand.
#include <QImage>
#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "view/ColumnTrace.h"
#include "view/DisplayGain.h"
#include "view/FrameHistory.h"
#include "view/TriggeredStretch.h"

#include "app/ViewPicture.h"

class QPainter;

namespace tessimar::app {

class ScopeView : public ViewWidget {
  Q_OBJECT

 public:
  explicit ScopeView(QWidget* parent = nullptr);

  // 0 or less: automatic; otherwise the span shown, in ms (at most kLongestSpanMillis).
  void SetManualSpanMillis(double millis) { manualMillis_ = millis; }
  // With the trigger burst on, the trace starts at the burst (falling back to a zero crossing
  // when the stretch read holds none).
  void SetTriggerBurst(bool on) { burst_ = on; }

  // One picture from the frames heard up to frame heard (exclusive) of history; repainted only
  // when it differs from the last by half a pixel or more.
  void Update(const view::FrameHistory& history, int64_t heard);

  // The trace drawn: interleaved left/right, spanFrames() frames from the trigger point on,
  // at the sample rate of the history.
  const std::vector<float>& trace() const { return trace_; }
  int32_t spanFrames() const { return static_cast<int32_t>(trace_.size() / 2); }
  bool triggered() const { return triggered_; }
  int32_t gain() const { return gain_; }  // the trace is drawn this many times larger
  // The stretch the latest Update read, drawn or not (its frames start at the trigger point).
  const view::TriggeredStretch& stretch() const { return stretch_; }
  double spanMillis() const { return spanMillis_; }

  static constexpr double kLongestSpanMillis = 150.0;
  static constexpr double kShortestSpanMillis = 1.0;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The grid and the label for the present size, span and gain.
  void MakeBackdrop();
  bool LabelShown() const;  // the backdrop's label is that of the present span and gain
  // Writes the label of the present span and gain into the backdrop's top rows; returns them.
  QRect WriteLabel();
  void DrawGrid(QPainter& p) const;
  // The traces of trace_ at the present size; returns the part of the view where they differ
  // from the last ones.
  QRegion Trace();

  double manualMillis_ = 0.0;
  bool burst_ = false;
  bool triggered_ = false;
  int32_t gain_ = 1;
  view::HeldGain heldGain_;
  double spanMillis_ = 20.0;
  view::TriggeredStretch stretch_;
  std::vector<float> trace_;  // interleaved, from the trigger point: the picture drawn
  QImage backdrop_;
  QImage picture_;                 // where the view cannot paint into the backing store itself
  BackdropCopy backdropCopy_;      // the backdrop into the pixels, row by row
  view::ColumnTrace traces_[2];    // the traces shown (or about to be), left and right
  view::ColumnTrace previous_[2];  // the ones before them, to compare with
  ChangedStrips changed_;          // where the latest Trace changed them
  std::vector<view::ColumnTrace::Span> columns_;
  double labelMillis_ = -1.0;  // what the backdrop's label says
  bool labelManual_ = false;
  int32_t labelGain_ = 0;
};

}  // namespace tessimar::app
