// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WaveSaveAs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QProgressDialog>

#include <filesystem>
#include <memory>

#include "app/MessageBoxes.h"
#include "command/ReproducingCommand.h"
#include "command/SelectionOptions.h"
#include "synth/Generator.h"
#include "synth/SignalSource.h"
#include "synth/StartPlan.h"
#include "wavfile/WavExport.h"

namespace tessimar::app {

const QString WaveSaveAs::kTitle = QStringLiteral("Save sweep as Wave file");
const QString WaveSaveAs::kFilter = QStringLiteral("Wave files (*.wav)");

namespace {

constexpr qint64 kUpdateEveryMillis = 30;  // between two looks at the event queue

// Keeps the window's thread turning while the samples are written (device reports and timers of
// a running output go on), and shows a progress dialog with Cancel when the export, judged by
// its pace so far, will take longer than showAfterMillis. Until the dialog is up, user input
// waits in the queue, so nothing the user does can start a second export or close the window
// under this one.
class ProgressDialogFeedback final : public wavfile::ExportProgress {
 public:
  ProgressDialogFeedback(QWidget* parent, int showAfterMillis)
      : parent_(parent), showAfterMillis_(showAfterMillis) {
    clock_.start();
  }

  bool Progress(int64_t bytesDone, int64_t bytesTotal) override {
    const qint64 elapsed = clock_.elapsed();
    if (elapsed - lastLook_ < kUpdateEveryMillis && dialog_ != nullptr) {
      return !Cancelled();
    }
    lastLook_ = elapsed;
    const int permille =
        bytesTotal > 0 ? static_cast<int>(std::min<int64_t>(1000, bytesDone * 1000 / bytesTotal))
                       : 0;
    if (dialog_ == nullptr && WillTakeLong(elapsed, bytesDone, bytesTotal)) {
      dialog_ = std::make_unique<QProgressDialog>(QStringLiteral("Writing the Wave file..."),
                                                  QStringLiteral("Cancel"), 0, 1000, parent_);
      dialog_->setObjectName(QStringLiteral("SaveProgress"));
      dialog_->setWindowTitle(WaveSaveAs::kTitle);
      dialog_->setWindowModality(Qt::ApplicationModal);
      dialog_->setMinimumDuration(0);
      dialog_->setAutoClose(false);
      dialog_->setAutoReset(false);
      dialog_->show();
      QApplication::restoreOverrideCursor();
      cursorRestored_ = true;
    }
    if (dialog_ != nullptr) {
      dialog_->setValue(permille);
      QCoreApplication::processEvents();
    } else {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return !Cancelled();
  }

  bool CursorRestored() const { return cursorRestored_; }

 private:
  // From a quarter of the limit on, the pace so far predicts the whole export's time.
  bool WillTakeLong(qint64 elapsed, int64_t done, int64_t total) const {
    if (showAfterMillis_ <= 0) return true;
    if (elapsed >= showAfterMillis_) return done < total;
    if (elapsed * 4 < showAfterMillis_ || done <= 0 || total <= 0) return false;
    const double projected =
        static_cast<double>(elapsed) * static_cast<double>(total) / static_cast<double>(done);
    return projected > static_cast<double>(showAfterMillis_);
  }

  bool Cancelled() const { return dialog_ != nullptr && dialog_->wasCanceled(); }

  QWidget* parent_ = nullptr;
  int showAfterMillis_ = 1000;
  QElapsedTimer clock_;
  qint64 lastLook_ = 0;
  std::unique_ptr<QProgressDialog> dialog_;
  bool cursorRestored_ = false;
};

}  // namespace

bool WaveSaveAs::Run(const Generator& g, const StartInputs& inputs, ManualTuning* manual) {
  // The frequencies a start would take from the fields, refused as a start refuses them: a file
  // of what Start cannot play would only be silence or nonsense. The plan's warnings belong to
  // the start that shows them; the export keeps the plan the window holds.
  StartInputs seen = inputs;
  seen.stepWarningShown = true;
  const StartPlan plan = Plan(g.selection, seen, StartPurpose::kOnePass);
  if (plan.problem == kNoPassText) {
    ShowWarning(
        parent_, kTitle,
        QStringLiteral("Nothing was saved: ") + DisplayText(plan.problem) + QStringLiteral("."));
    return false;
  }
  if (!plan.problem.empty()) {
    ShowWarning(parent_, kWarningCaption, DisplayText(plan.problem));
    return false;
  }

  QFileDialog dialog(parent_, kTitle);
  dialog.setObjectName(QStringLiteral("SaveDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(kFilter);
  dialog.setDefaultSuffix(QStringLiteral("wav"));
  dialog.selectFile(fileName_);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return false;
  }
  const QString chosen = dialog.selectedFiles().constFirst();
  fileName_ = chosen;

  // A state of its own: the running output keeps its buffers, plan and phases.
  auto exportState = std::make_unique<Generator>();
  CopySelection(g, *exportState);
  exportState->selection.f1 = plan.selection.f1;
  exportState->selection.f2 = plan.selection.f2;
  SetStartPhases(*exportState);

  const std::filesystem::path target(chosen.toStdString());
  // The command that writes the same samples, where there is one: with --describe, since this
  // file is described too.
  std::string comment;
  std::optional<command::CommandOptions> options;
  if (describe_) options = command::OptionsForSelection(exportState->selection);
  if (options) {
    options->describe = true;
    comment = command::ReproducingCommand(*options, target.filename().string());
  }

  QApplication::setOverrideCursor(Qt::WaitCursor);
  ProgressDialogFeedback feedback(parent_, progressAfterMillis_);
  SourceOptions onePass;
  onePass.onePass = true;
  SignalSource source(*exportState, manual, onePass);
  if (source.endFrame() <= 0) {
    QApplication::restoreOverrideCursor();
    ShowWarning(parent_, kTitle, QStringLiteral("Nothing was saved: the signal has no frames."));
    return false;
  }
  const wavfile::ExportResult result = wavfile::ExportSignal(
      source, source.endFrame(), target, &feedback, describe_ ? &comment : nullptr);
  if (!feedback.CursorRestored()) {
    QApplication::restoreOverrideCursor();
  }

  if (result.status == wavfile::ExportResult::Status::kFailed) {
    ShowWarning(
        parent_, kTitle,
        QStringLiteral("The Wave file was not saved.\n") + QString::fromStdString(result.message));
    return false;
  }
  return result.ok();
}

}  // namespace tessimar::app
