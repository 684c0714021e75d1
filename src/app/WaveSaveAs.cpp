#include "app/WaveSaveAs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QProgressDialog>

#include <filesystem>
#include <memory>

#include "app/MessageBoxes.h"
#include "cli/ReproducingCommand.h"
#include "cli/SelectionOptions.h"
#include "synth/Generator.h"
#include "synth/SignalFormat.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"
#include "wavfile/PassDescription.h"
#include "wavfile/SignalDescription.h"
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

bool WaveSaveAs::Run(const Generator& g, int32_t channelItem, ManualTuning* manual,
                     std::string_view f1Text, std::string_view f2Text, int32_t durationSeconds) {
  // The frequencies a start would take from the fields, refused as a start refuses them: a file
  // of what Start cannot play would only be silence or nonsense. The plan's warnings belong to
  // the start that shows them; the export keeps the plan the window holds.
  const StartCheck check = CheckStart(g.selection.speedMode, g.selection.stepCount, f1Text, f2Text,
                                      durationSeconds, /*stepWarningShown=*/true);
  if (!check.problem.empty()) {
    ShowWarning(parent_, kWarningCaption, DisplayText(check.problem));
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
  ApplyStartFrequencies(*exportState, check);
  SetStartPhases(*exportState, channelItem);

  const std::filesystem::path target(chosen.toStdString());
  wavfile::SignalDescription description;
  // The description's cues count frames at the format's rate, and its command carries the
  // format's options with the finer levels and frequencies it allows.
  const bool describe = describe_;
  if (describe) {
    description = wavfile::DescribePass(*exportState);
    if (const std::optional<cli::CommandOptions> options =
            cli::OptionsForSelection(exportState->selection)) {
      description.comment = cli::ReproducingCommand(*options, target.filename().string());
    }
  }

  QApplication::setOverrideCursor(Qt::WaitCursor);
  ProgressDialogFeedback feedback(parent_, progressAfterMillis_);
  const wavfile::ExportResult result = wavfile::ExportWave(*exportState, target, manual, &feedback,
                                                           describe ? &description : nullptr);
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
