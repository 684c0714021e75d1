// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// View > Signal: a resizable window beside the main window with the scope, the spectrum and the
// phase view side by side, 30 pictures a second of what is being heard. The output run's tap
// fills its frame queue; each picture drains the queue into the frame history and reads the
// frames up to the device's played position. While output is idle the views stand still on
// the last signal; while the window is hidden it does nothing at all (its owner detaches the
// tap, and its timer is stopped). Its place and size are kept in the settings store.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "output/SubmitTap.h"
#include "view/HeardEstimate.h"

class QCheckBox;
class QDoubleSpinBox;
class QSpinBox;
class QSplitter;
class QTimer;

namespace tessimar::view {
class FrameHistory;
class FrameQueue;
class FrameTap;
}  // namespace tessimar::view

namespace tessimar::app {

class PhaseView;
class ScopeView;
class SettingsStore;
class SpectrumView;

class SignalWindow : public QWidget {
  Q_OBJECT

 public:
  // What the owner reports at each picture: whether output plays, the frame of the present
  // open being heard now (the device's played position), and whether the trigger burst is on.
  struct Position {
    bool playing = false;
    int64_t heardFrame = 0;
    bool triggerBurst = false;
  };
  using PositionSource = std::function<Position()>;

  // store outlives the window. The window is a top-level window (parent only owns it).
  SignalWindow(const SettingsStore& store, PositionSource source, QWidget* parent = nullptr);
  ~SignalWindow() override;

  // The tap to hand to the output run while the window is shown.
  output::SubmitTap& tap();

  // One picture: drains the queue and, while output plays, updates the three views. The timer
  // calls it; tests call it directly.
  void Refresh();
  // Whether the window is working (its picture timer runs): exactly while it is shown.
  bool working() const;

  ScopeView* scope() const { return scope_; }
  SpectrumView* spectrum() const { return spectrum_; }
  PhaseView* phase() const { return phase_; }
  const view::FrameHistory& history() const { return *history_; }

  static constexpr int32_t kPicturesPerSecond = 30;

 signals:
  void shown();                              // the window has been shown: attach the tap
  void hidden();                             // closed or hidden: detach the tap
  void placeNotSaved(const QString& error);  // the store refused the window's place

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void SavePlace();

  const SettingsStore& store_;
  PositionSource source_;
  std::unique_ptr<view::FrameQueue> queue_;
  std::unique_ptr<view::FrameTap> tap_;
  std::unique_ptr<view::FrameHistory> history_;
  view::HeardEstimate heard_;  // the frame heard between the device's position reports
  bool placed_ = false;        // the stored place has been applied (at the first showing)
  QTimer* timer_ = nullptr;
  QSplitter* splitter_ = nullptr;
  ScopeView* scope_ = nullptr;
  SpectrumView* spectrum_ = nullptr;
  PhaseView* phase_ = nullptr;
  QDoubleSpinBox* spnTimeBase = nullptr;
  QSpinBox* spnAveraging = nullptr;
  QCheckBox* chkBands = nullptr;
};

}  // namespace tessimar::app
