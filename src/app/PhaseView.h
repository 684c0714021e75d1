// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The signal window's phase view: the left channel (across) against the right (up) over the
// latest 50 ms heard. The same signal on both draws the rising diagonal, one inverted the
// falling one, 90 degrees apart a circle; the correlation is written beside it. Magnified by a
// power of two to fill the view.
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

class PhaseView : public ViewWidget {
  Q_OBJECT

 public:
  explicit PhaseView(QWidget* parent = nullptr);

  // The latest 50 ms heard, from a trigger (as the scope's) so that a steady tone gives the same
  // points each time; repainted only when the picture differs from the last.
  void Update(const view::FrameHistory& history, int64_t heard);

  // The frames drawn (interleaved left/right) and their correlation (-1 .. 1).
  const std::vector<float>& points() const { return points_; }
  double correlation() const { return correlation_; }
  int32_t gain() const { return gain_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int32_t kJoined = 256;  // latest frames drawn joined, not only as dots
  // The background, the square's grid and the labels for the present size (no points yet).
  void MakeBackdrop();
  // Writes the labels of the present gain and correlation into the backdrop; returns the bands
  // of the view they lie in.
  QRegion WriteLabels();
  void DrawGrid(QPainter& p) const;
  // The pixels points_ cover, as the ones shown; true when they differ from the last ones
  // shown (where, in changed_).
  bool Plot();
  static int SideFor(const QSize& size);
  QRect Square() const;  // where the square lies in the view
  view::TriggeredStretch stretch_;
  std::vector<float> points_;
  QImage backdrop_;            // background, grid and labels
  QImage picture_;             // where the view cannot paint into the backing store itself
  BackdropCopy backdropCopy_;  // the backdrop into the pixels, row by row
  // The pixels of the square the points cover, each once, as y << rowShift_ | x: a row of a
  // power of two, so that the column and the row come back without a division.
  std::vector<int32_t> shown_;
  std::vector<int32_t> fresh_;   // the same for the points being plotted
  std::vector<uint64_t> taken_;  // a bit per such pixel, set while a plotting takes it
  int rowShift_ = 0;
  ChangedStrips strips_;  // the rows the latest Plot changed, per strip of the square's columns
  QRegion changed_;
  double correlation_ = 0.0;
  int32_t gain_ = 1;
  view::HeldGain heldGain_;
  long shownCorrelation_ = 0;                   // hundredths, as written in the picture
  static constexpr int32_t kLabelPictures = 6;  // 5 a second at 30 pictures a second
  int32_t picturesSinceLabel_ = kLabelPictures;
};

}  // namespace tessimar::app
