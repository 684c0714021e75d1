#include "app/WaveSaveAs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QProgressDialog>

#include <filesystem>
#include <memory>

#include "app/MessageBoxes.h"
#include "synth/Generator.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"
#include "wavfile/WavExport.h"

namespace tessimar::app {

const QString WaveSaveAs::kTitle = QStringLiteral("Save sweep as Wave file");
const QString WaveSaveAs::kFilter = QStringLiteral("Wave files (*.wav)");

namespace {

constexpr qint64 kShowAfterMillis = 1000;  // an export expected to last longer gets the dialog
constexpr qint64 kUpdateEveryMillis = 30;  // between two looks at the event queue

// Keeps the window's thread turning while the samples are written (device reports and timers of
// a running output go on), and shows a progress dialog with Cancel once the export has run for a
// second and is not nearly done. Until the dialog is up, user input waits in the queue, so
// nothing the user does can start a second export or close the window under this one.
class ProgressDialogFeedback final : public wavfile::ExportProgress {
 public:
  explicit ProgressDialogFeedback(QWidget* parent) : parent_(parent) { clock_.start(); }

  bool Progress(int64_t bytesDone, int64_t bytesTotal) override {
    if (clock_.elapsed() - lastLook_ < kUpdateEveryMillis) {
      return !Cancelled();
    }
    lastLook_ = clock_.elapsed();
    const int permille =
        bytesTotal > 0 ? static_cast<int>(std::min<int64_t>(1000, bytesDone * 1000 / bytesTotal))
                       : 0;
    if (dialog_ == nullptr && clock_.elapsed() >= kShowAfterMillis && permille < 900) {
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
  bool Cancelled() const { return dialog_ != nullptr && dialog_->wasCanceled(); }

  QWidget* parent_ = nullptr;
  QElapsedTimer clock_;
  qint64 lastLook_ = 0;
  std::unique_ptr<QProgressDialog> dialog_;
  bool cursorRestored_ = false;
};

}  // namespace

bool WaveSaveAs::Run(const Generator& g, int32_t channelItem, ManualTuning* manual) {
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
  SetStartPhases(*exportState, channelItem);

  QApplication::setOverrideCursor(Qt::WaitCursor);
  ProgressDialogFeedback feedback(parent_);
  const wavfile::ExportResult result = wavfile::ExportWave(
      *exportState, std::filesystem::path(chosen.toStdString()), manual, &feedback);
  if (!feedback.CursorRestored()) {
    QApplication::restoreOverrideCursor();
  }

  if (result.status == wavfile::ExportResult::Status::kFailed) {
    ShowWarning(parent_, kTitle,
                QStringLiteral("The Wave file was not saved.\n") +
                    QString::fromStdString(result.message));
    return false;
  }
  return result.ok();
}

}  // namespace tessimar::app
