// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The signal window's spectrum: dBFS over a log-frequency axis from 20 Hz to Nyquist, the
// averaged level, its peak hold and a marker at the frequency heard; or, for pink noise, the
// average in 1/3-octave bands.
#include <QImage>
#include <QPolygon>
#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "view/ColumnTrace.h"
#include "view/FrameHistory.h"
#include "view/PowerRows.h"
#include "view/SpectrumAnalyser.h"

#include "app/ViewPicture.h"

class QPainter;

namespace tessimar::app {

class SpectrumView : public ViewWidget {
  Q_OBJECT

 public:
  explicit SpectrumView(QWidget* parent = nullptr);
  ~SpectrumView() override;

  void SetAveraging(int32_t analyses);  // 1 .. 64; see SpectrumAnalyser::SetAveraging
  void SetBands(bool thirdOctaves);
  void ResetPeakHold();

  // Analyses the latest frames heard up to frame heard (exclusive) of history. A new open
  // starts the average and the peak hold again. Repainted only when a trace moved by more than
  // a pixel or the marker moved.
  void Update(const view::FrameHistory& history, int64_t heard);

  // nullptr before the first analysis (its size follows the sample rate).
  const view::SpectrumAnalyser* analyser() const { return analyser_.get(); }
  double markerHz() const { return markerHz_; }
  bool markerShown() const { return shownMarkerX_ >= 0; }  // the dashed line is up
  // What the frequency label says: it follows the marker at most every kLabelPictures
  // pictures, faster than anyone reads it being no use and its text costing each picture.
  double labelHz() const { return hzLabelHz_; }
  bool bands() const { return bands_; }

  static constexpr double kLowestHz = 20.0;
  static constexpr float kFloorDb = -120.0F;  // the axis' bottom

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The traces as painted, one point a pixel column (or the bands' bars); true when that
  // differs from what was painted last.
  bool Trace();
  // The grid, its labels, the title and the frequency for the present size and sample rate.
  void MakeBackdrop();
  void DrawGrid(QPainter& p) const;  // for the backdrop's sample rate
  // Writes the title and the frequency label into the backdrop's top rows; returns them.
  QRect WriteLabels();
  bool BackdropStale() const;  // made for another size or sample rate
  double Nyquist() const;      // Hz, of the analyser's rate (before the first, 44100 Hz)
  // Takes the traces (or bars) and the marker as they are now as the ones shown, and with
  // label the frequency label; returns the part of the view where that differs from the last
  // ones shown.
  QRegion Show(bool label);
  void Repaint();         // Show, then update what it changed
  bool LabelDue() const;  // the label lags the marker and may be written again
  // The row of a power (a full-scale sine's bin reads 1) on the dB axis, as YOf(ToDb(power)).
  int RowOfPower(double power);
  double XOf(double hz) const;
  int YOf(float db) const;

  std::unique_ptr<view::SpectrumAnalyser> analyser_;
  int32_t averaging_ = 8;
  bool bands_ = false;
  double markerHz_ = 0.0;
  double drawnMarkerHz_ = -1.0;
  int64_t opens_ = -1;  // the history's open the average belongs to
  std::vector<float> read_;
  // Per pixel column: the bins it covers (first, last), for the present size and analyser.
  std::vector<std::pair<int32_t, int32_t>> columnBins_;
  QPolygon level_;  // the traces to paint
  QPolygon peak_;
  QPolygon fresh_;  // the traces of the latest analysis
  QPolygon freshPeak_;
  std::vector<QRect> bars_;  // the 1/3-octave bands to paint
  QImage backdrop_;
  double backdropNyquist_ = 0.0;
  QImage picture_;                // where the view cannot paint into the backing store itself
  BackdropCopy backdropCopy_;     // the backdrop into the pixels, row by row
  view::ColumnTrace shownLevel_;  // the traces shown (or about to be)
  view::ColumnTrace shownPeak_;
  std::vector<int32_t> rows_;
  bool shownBars_ = false;          // the bars are shown (bars_), not the traces
  view::ColumnTrace previousPeak_;  // the traces shown before, to compare with
  view::ColumnTrace previousLevel_;
  ChangedStrips changed_;    // the traces' part of what the latest Show changed
  int shownMarkerX_ = -1;    // the marker's column; -1 none
  double hzLabelHz_ = -1.0;  // what the frequency label says (nothing at 0 or less)
  static constexpr int32_t kLabelPictures = 6;  // 5 a second at 30 pictures a second
  int32_t picturesSinceLabel_ = kLabelPictures;
  view::PowerRows axis_;  // the dB axis, for the present height
};

}  // namespace tessimar::app
