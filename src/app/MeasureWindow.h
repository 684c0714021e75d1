// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// View > Measure: a window that plays a measurement signal once on the chosen output while the
// chosen input (Options > Input Device) records, reads the recording and shows the reading: the
// report picture (plot/AnalysisReport.h) and its figures as text. The signal is the synchronized
// sweep (20 Hz .. 20 kHz, at the main window's format and level) or the main window's own when
// it is one `tessimar analyse` reads (a steady tone, the synchronized sweep, the SMPTE, DIN or
// CCIF pair, the measurement multitone). The measurement runs on a thread of its own
// (app/MeasureJob.h); the window shows its progress and a Cancel ends it at once.
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "app/MeasureJob.h"

class QComboBox;
class QElapsedTimer;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tessimar::app {

class MeasureWindow : public QWidget {
  Q_OBJECT

 public:
  // What the main window gives at each Measure: the request (its selection, devices and their
  // names), or a refusal in words (its own output is playing, which would mix into the
  // measurement).
  struct Asked {
    MeasureRequest request;
    QString refusal;  // non-empty: nothing is measured, the window says this
  };
  using RequestSource = std::function<Asked()>;

  explicit MeasureWindow(RequestSource source, QWidget* parent = nullptr);
  ~MeasureWindow() override;

  // A measurement is under way.
  bool measuring() const { return worker_.joinable() && !finished_; }
  // The latest reading, when the latest measurement gave one.
  const analyse::AnalysisResult* result() const { return result_ ? &*result_ : nullptr; }

 public slots:
  void Measure();  // the Measure button
  void Cancel();   // the Cancel button

 signals:
  // A measurement has ended: with a reading, a refusal or cancelled (the state line's text).
  void finished(const QString& state);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  class ReportView;
  void Finished(const MeasureOutcome& outcome);
  void ShowProgress();
  void ShowState(const QString& text);

  RequestSource source_;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  MeasureProgress progress_;
  bool finished_ = true;  // the worker (if any) has handed its outcome back
  std::unique_ptr<QElapsedTimer> elapsed_;
  std::optional<analyse::AnalysisResult> result_;
  QTimer* progressTimer_ = nullptr;
  QComboBox* cmbMeasureSignal = nullptr;
  QComboBox* cmbMeasureChannel = nullptr;
  QLabel* lblMeasurePath = nullptr;
  QPushButton* btnMeasure = nullptr;
  QPushButton* btnCancelMeasure = nullptr;
  QProgressBar* barMeasure = nullptr;
  QLabel* lblMeasureState = nullptr;
  ReportView* report_ = nullptr;
  QPlainTextEdit* txtMeasureSummary = nullptr;
};

}  // namespace tessimar::app
