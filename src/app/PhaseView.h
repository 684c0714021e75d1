#pragma once
// The signal window's phase view: the left channel (across) against the right (up) over the
// latest 50 ms heard. The same signal on both draws the rising diagonal, one inverted the
// falling one, 90 degrees apart a circle; the correlation is written beside it. Magnified by a
// power of two to fill the view.
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "view/FrameHistory.h"
#include "view/TriggeredStretch.h"

namespace tessimar::app {

class PhaseView : public QWidget {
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
  // Writes points_ into dots_ (a square of side pixels); true when that changed a pixel.
  bool Render(int side);
  static int SideFor(const QSize& size);
  view::TriggeredStretch stretch_;
  std::vector<float> points_;
  QImage dots_;   // the square the points are written into, kept from picture to picture
  QImage drawn_;  // the square last painted
  double correlation_ = 0.0;
  int32_t gain_ = 1;
  long shownCorrelation_ = 0;  // hundredths, as written in the picture
};

}  // namespace tessimar::app
