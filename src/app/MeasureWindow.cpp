// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MeasureWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "plot/AnalysisReport.h"

namespace tessimar::app {
namespace {

// The input's start and the sound server's buffers add this much to the signal's own length
// (an idle null sink's monitor delivers its first piece after up to 2 s).
constexpr double kPlayOverheadSeconds = 3.0;

}  // namespace

// Draws the latest reading as the report picture, filling the widget; before the first reading,
// a line saying where it will be.
class MeasureWindow::ReportView : public QWidget {
 public:
  explicit ReportView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("measureReport"));
    setMinimumSize(640, 400);
  }
  // Keeps the pointer without owning it: the result must outlive its use here or be replaced by
  // null first. Null brings back the placeholder line.
  void SetResult(const analyse::AnalysisResult* result) {
    result_ = result;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The picture is drawn again from the result at each paint, so it follows the widget's size
    // when the splitter or the window moves.
    if (result_ != nullptr) {
      plot::PaintAnalysisReport(p, rect(), *result_);
      return;
    }
    p.fillRect(rect(), palette().base());
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
               QStringLiteral("The reading is drawn here after a measurement."));
  }

 private:
  const analyse::AnalysisResult* result_ = nullptr;
};

MeasureWindow::MeasureWindow(RequestSource source, QWidget* parent)
    : QWidget(parent, Qt::Window),
      source_(std::move(source)),
      elapsed_(std::make_unique<QElapsedTimer>()),
      progressTimer_(new QTimer(this)) {
  setObjectName(QStringLiteral("MeasureWindow"));
  setWindowTitle(QStringLiteral("Measure"));
  auto* form = new QFormLayout;
  cmbMeasureSignal = new QComboBox(this);
  cmbMeasureSignal->setObjectName(QStringLiteral("cmbMeasureSignal"));
  // The order matters: Measure takes row 1 as the request for the main window's own signal, and
  // row 0 as the built-in sweep.
  cmbMeasureSignal->addItems(
      {QStringLiteral("Synchronized sweep, 20 Hz .. 20 kHz (about %1 s)").arg(kMeasureSweepSeconds),
       QStringLiteral(
           "The main window's signal (a steady tone, the synchronized sweep, SMPTE, DIN, "
           "CCIF or the measurement multitone)")});
  form->addRow(QStringLiteral("&Signal:"), cmbMeasureSignal);
  cmbMeasureChannel = new QComboBox(this);
  cmbMeasureChannel->setObjectName(QStringLiteral("cmbMeasureChannel"));
  // Measure adds one to the row, giving the request's numbering of 1 for left and 2 for right.
  cmbMeasureChannel->addItems({QStringLiteral("Left"), QStringLiteral("Right")});
  form->addRow(QStringLiteral("&Channel read:"), cmbMeasureChannel);
  lblMeasurePath = new QLabel(
      QStringLiteral("Plays on the output of Options > Output Device and records the input of "
                     "Options > Input Device (a loopback: the output's monitor, or a cable "
                     "through the device under test)."),
      this);
  lblMeasurePath->setObjectName(QStringLiteral("lblMeasurePath"));
  lblMeasurePath->setWordWrap(true);
  form->addRow(lblMeasurePath);

  btnMeasure = new QPushButton(QStringLiteral("&Measure"), this);
  btnMeasure->setObjectName(QStringLiteral("btnMeasure"));
  btnCancelMeasure = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancelMeasure->setObjectName(QStringLiteral("btnCancelMeasure"));
  // Cancel is enabled just while a measurement runs; Measure and Finished switch the two buttons
  // in opposite ways.
  btnCancelMeasure->setEnabled(false);
  barMeasure = new QProgressBar(this);
  barMeasure->setObjectName(QStringLiteral("barMeasure"));
  barMeasure->setRange(0, 100);
  barMeasure->setValue(0);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnMeasure);
  buttons->addWidget(btnCancelMeasure);
  buttons->addWidget(barMeasure, 1);

  lblMeasureState =
      new QLabel(QStringLiteral("Press Measure to play the signal and read it."), this);
  lblMeasureState->setObjectName(QStringLiteral("lblMeasureState"));
  lblMeasureState->setWordWrap(true);
  lblMeasureState->setTextInteractionFlags(Qt::TextSelectableByMouse);

  report_ = new ReportView(this);
  txtMeasureSummary = new QPlainTextEdit(this);
  txtMeasureSummary->setObjectName(QStringLiteral("txtMeasureSummary"));
  txtMeasureSummary->setReadOnly(true);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  txtMeasureSummary->setFont(fixed);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(report_);
  splitter->addWidget(txtMeasureSummary);
  // Spare height is shared 4 to 1 between the picture and the text.
  splitter->setStretchFactor(0, 4);
  splitter->setStretchFactor(1, 1);

  auto* column = new QVBoxLayout(this);
  column->addLayout(form);
  column->addLayout(buttons);
  column->addWidget(lblMeasureState);
  column->addWidget(splitter, 1);

  connect(btnMeasure, &QPushButton::clicked, this, &MeasureWindow::Measure);
  connect(btnCancelMeasure, &QPushButton::clicked, this, &MeasureWindow::Cancel);
  resize(900, 820);
  // The worker never touches the widgets. It writes its stage into progress_, and this timer looks
  // at it ten times a second while a measurement runs.
  progressTimer_->setInterval(100);
  connect(progressTimer_, &QTimer::timeout, this, &MeasureWindow::ShowProgress);
}

MeasureWindow::~MeasureWindow() {
  // The measurement stops within 50 ms of play; its outcome, posted to this window, is dropped
  // with the window.
  stop_ = true;
  // The worker uses stop_ and progress_ by reference, so it must have ended before these members
  // are destroyed.
  if (worker_.joinable()) worker_.join();
}

// Gathers the request on the window's thread, resets what the last run left, and hands the work to
// a new thread. The run ends in Finished, which undoes the changes made to the controls here.
void MeasureWindow::Measure() {
  // stop_, progress_ and worker_ serve one run at a time, so a call during a run does nothing.
  if (measuring()) return;
  // Asked at each press, so the measurement follows the main window as it stands now.
  Asked asked = source_();
  if (!asked.refusal.isEmpty()) {
    ShowState(asked.refusal);
    // A refusal is also announced as finished, so a listener gets its answer although no thread
    // was started.
    emit finished(asked.refusal);
    return;
  }
  MeasureRequest request = std::move(asked.request);
  // These two choices belong to this window and overwrite whatever the source put in the request.
  request.ownSignal = cmbMeasureSignal->currentIndex() == 1;
  request.channel = cmbMeasureChannel->currentIndex() + 1;
  lblMeasurePath->setText(
      QStringLiteral("Plays %1 on %2 and records %3.")
          .arg(QString::fromStdString(MeasuredSignalText(request)),
               request.outputName.empty() ? QStringLiteral("the default output")
                                          : QString::fromStdString(request.outputName),
               request.inputName.empty() ? QStringLiteral("the default input")
                                         : QString::fromStdString(request.inputName)));
  if (worker_.joinable()) worker_.join();  // the previous one has handed its outcome back
  // The flag and the progress are reset before the thread starts; a stop left from the last cancel
  // would end the new run at once.
  stop_ = false;
  progress_.stage = MeasureProgress::kPreparing;
  progress_.playSeconds = 0.0;
  finished_ = false;
  // The view still points at the old result for a moment. No paint can come between this line and
  // the next, as both run in one event on the window's thread.
  result_.reset();
  report_->SetResult(nullptr);
  txtMeasureSummary->clear();
  btnMeasure->setEnabled(false);
  btnCancelMeasure->setEnabled(true);
  // Locked during the run so that the choices on show remain those being measured.
  cmbMeasureSignal->setEnabled(false);
  cmbMeasureChannel->setEnabled(false);
  barMeasure->setValue(0);
  ShowState(QStringLiteral("Making the signal..."));
  // The clock is left unset: ShowProgress starts it when it first sees the playing stage, so the
  // time spent making the signal is not counted as playing.
  elapsed_->invalidate();
  progressTimer_->start();
  // The request moves into the thread, which then needs nothing from the controls or from the main
  // window.
  worker_ = std::thread([this, request = std::move(request)] {
    MeasureOutcome outcome = RunMeasurement(request, stop_, progress_);
    // The outcome travels inside the queued call, so Finished runs on the window's thread and may
    // touch the widgets.
    QMetaObject::invokeMethod(
        this, [this, outcome = std::move(outcome)] { Finished(outcome); }, Qt::QueuedConnection);
  });
}

void MeasureWindow::Cancel() {
  if (!measuring()) return;
  // This just asks: the worker notices the flag at its own checks, and the controls come back when
  // Finished arrives.
  stop_ = true;
  btnCancelMeasure->setEnabled(false);
  ShowState(QStringLiteral("Cancelling..."));
}

void MeasureWindow::closeEvent(QCloseEvent* event) {
  // The window object lives on after a close that does not delete it, so the outcome still arrives
  // in Finished and the window is ready when shown again.
  Cancel();  // a closed window measures nothing
  QWidget::closeEvent(event);
}

// Shares the bar out by stage: 2 while preparing, 5 to 90 while playing, 92 while reading.
// Finished sets the last value.
void MeasureWindow::ShowProgress() {
  switch (progress_.stage.load()) {
    case MeasureProgress::kPreparing: barMeasure->setValue(2); break;
    case MeasureProgress::kPlaying: {
      if (!elapsed_->isValid()) elapsed_->start();
      const double seconds = progress_.playSeconds + kPlayOverheadSeconds;
      const double done = static_cast<double>(elapsed_->elapsed()) / 1000.0;
      // For a 5.5 s signal the expected time is 8.5 s; after 4.25 s half is done, and 5 + 42 gives
      // 47. The min holds the bar at 90 when the devices take longer than expected.
      barMeasure->setValue(5 + static_cast<int>(85.0 * std::min(1.0, done / seconds)));
      // After Cancel the bar may still move, but the text stays at "Cancelling...", which the next
      // tick would otherwise replace.
      if (!stop_) {
        ShowState(QStringLiteral("Playing and recording: %1 of about %2 s...")
                      .arg(done, 0, 'f', 1)
                      .arg(seconds, 0, 'f', 0));
      }
      break;
    }
    case MeasureProgress::kAnalysing:
      barMeasure->setValue(92);
      if (!stop_) ShowState(QStringLiteral("Reading the recording..."));
      break;
    // The done stage changes nothing here: the outcome is already on its way to Finished.
    default: break;
  }
}

void MeasureWindow::Finished(const MeasureOutcome& outcome) {
  finished_ = true;
  // Posting this call was the last thing the worker did, so the wait is short.
  if (worker_.joinable()) worker_.join();
  progressTimer_->stop();
  btnMeasure->setEnabled(true);
  btnCancelMeasure->setEnabled(false);
  cmbMeasureSignal->setEnabled(true);
  cmbMeasureChannel->setEnabled(true);
  QString state;
  // Tested before the problem, so that a cancelled run is not shown as a failed one.
  if (outcome.cancelled) {
    barMeasure->setValue(0);
    state = QStringLiteral("Cancelled: nothing was measured.");
  } else if (!outcome.problem.empty()) {
    barMeasure->setValue(0);
    state = QStringLiteral("No reading: %1.").arg(QString::fromStdString(outcome.problem));
  } else {
    barMeasure->setValue(100);
    // The outcome belongs to the queued call and goes away with it; the view needs a result that
    // stays, so it is given the address of this copy.
    result_ = outcome.result;
    report_->SetResult(&*result_);
    QStringList lines{QString::fromStdString(result_->reference),
                      QStringLiteral("%1, channel %2")
                          .arg(QString::fromStdString(result_->file))
                          .arg(result_->channel)};
    // The figures as text follow two heading lines: what was played and where, then which
    // recording and channel were read.
    lines << plot::AnalysisReportFigures(*result_);
    txtMeasureSummary->setPlainText(lines.join(QLatin1Char('\n')));
    state = QStringLiteral("Measured.");
  }
  ShowState(state);
  // Sent last, with the controls free again and the result in place, so a listener may read the
  // window or start the next measurement from its slot.
  emit finished(state);
}

void MeasureWindow::ShowState(const QString& text) { lblMeasureState->setText(text); }

}  // namespace tessimar::app
