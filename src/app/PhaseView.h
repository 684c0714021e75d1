#pragma once
// The signal window's phase view: the left channel (across) against the right (up) over the
// latest 50 ms heard. The same signal on both draws the rising diagonal, one inverted the
// falling one, 90 degrees apart a circle; the correlation is written beside it.
#include <QWidget>
#include <cstdint>
#include <vector>

#include "view/FrameHistory.h"

namespace tessimar::app {

class PhaseView : public QWidget {
  Q_OBJECT

 public:
  explicit PhaseView(QWidget* parent = nullptr);

  void Update(const view::FrameHistory& history, int64_t heard);

  // The frames drawn (interleaved left/right) and their correlation (-1 .. 1).
  const std::vector<float>& points() const { return points_; }
  double correlation() const { return correlation_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<float> points_;
  double correlation_ = 0.0;
};

}  // namespace tessimar::app
