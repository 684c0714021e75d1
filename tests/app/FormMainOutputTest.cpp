// SPDX-License-Identifier: GPL-3.0-or-later
// The main window playing through the ALSA file device (every byte the device is given lands in
// the capture file) and saving through File > Save As, both compared with `tessimar export` for
// the same settings.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <ostream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "Resources.h"
#include "WindowTestSupport.h"
#include "app/RadioGroup.h"
#include "app/StartStopButton.h"
#include "app/WaveSaveAs.h"
#include "wavfile/WavReader.h"

namespace tessimar::test {
namespace {

// Types the name into the dialog's file-name field, as the user would.
void TypeFileName(QFileDialog& dialog, const QString& path) {
  auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  edit->setText(path);
}

class FormMainOutputTest : public WindowTest {
 protected:
  app::StartStopButton* Button() const { return w_.Child<app::StartStopButton>("BitBtnStartStop"); }
  QLabel* Fnow() const { return w_.Child<QLabel>("lblFnow"); }
  bool Idle() const { return Button()->text() == QStringLiteral("&Start   "); }
  const Generator& g() const { return w_->generator(); }

  // Answers the save dialog with `path` (checking its settings on the way).
  void SaveTo(const QString& path) {
    dialogShown_ = false;
    answers_.onFileDialog = [path, this](QFileDialog& dialog) {
      dialogShown_ = true;
      dialogTitle_ = dialog.windowTitle();
      dialogFilters_ = dialog.nameFilters();
      dialogSuffix_ = dialog.defaultSuffix();
      offered_ = dialog.selectedFiles().value(0);
      TypeFileName(dialog, path);
      QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
    };
  }
  void SaveAs() { w_->FileSaveAsClick(); }

  bool dialogShown_ = false;
  QString dialogTitle_;
  QStringList dialogFilters_;
  QString dialogSuffix_;
  QString offered_;
};

// What the device was given equals the export's samples; the device may add silence after them
// while the last buffer plays out.
void ExpectCaptureIs(const QByteArray& capture, const QByteArray& samples) {
  ASSERT_FALSE(samples.isEmpty());
  ASSERT_GE(capture.size(), samples.size());
  EXPECT_TRUE(capture.left(samples.size()) == samples) << "capture differs from the export";
  const QByteArray tail = capture.mid(samples.size());
  EXPECT_EQ(tail.count('\0'), tail.size()) << "something other than silence after the plan";
}

// A stored device that is not there is named in the status line at the launch, and Start then
// plays on the default output (the file device here); the stored choice is kept for the day the
// device is back.
TEST_F(FormMainOutputTest, StoredDeviceThatIsNotThereIsNamedAndTheDefaultPlays) {
  StoreSettings({{QStringLiteral("OutputDevice"), QStringLiteral("Unplugged Card")}});
  w_ = OpenWindow();
  EXPECT_EQ(w_.Child<QLabel>("lblStatusNote")->text().toStdString(),
            "The output device \"Unplugged Card\" is not there: playing on the default output.");
  ClickItem(w_, "grpSweepSpeed", 8);  // "No sweep"
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return Button()->text() == QStringLiteral("&Stop   "); }, 5000));
  EXPECT_TRUE(w_.Child<QLabel>("lblOutputDevice")
                  ->text()
                  .startsWith(QStringLiteral("Playing on the default output (alsa)")))
      << w_.Child<QLabel>("lblOutputDevice")->text().toStdString();
  QTest::qWait(100);
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return Idle() && !g().run.running; }, 5000));
  EXPECT_FALSE(ReadCapture().isEmpty());
  EXPECT_TRUE(answers_.boxes().empty());
  EXPECT_EQ(StoredSettings()[QStringLiteral("OutputDevice")], QStringLiteral("Unplugged Card"));
}

TEST_F(FormMainOutputTest, SlowRunFromTheStartButtonPlaysWhatExportWrites) {
  w_ = OpenWindow();
  ClickItem(w_, "grpSweepSpeed", 2);                // "Slow"
  w_.Child<QSpinBox>("spnDuration")->setValue(18);  // 180 steps of 100 ms
  QStringList shown;                                // every frequency lblFnow was given, in order
  QObject::connect(w_.form.get(), &app::FormMain::FrequencyNowShown,
                   [&](const QString& text) { shown << text; });
  bool sawStop = false;
  bool lockedWhileRunning = true;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (g().run.running) {
      sawStop = sawStop || Button()->text() == QStringLiteral("&Stop   ");
      lockedWhileRunning = lockedWhileRunning && !w_.Child<QWidget>("grpChannels")->isEnabled() &&
                           !w_.Child<QWidget>("edtF1")->isEnabled();
    }
  });
  watch.start(1);
  Button()->click();
  EXPECT_TRUE(g().run.running);
  EXPECT_TRUE(Fnow()->isVisible());
  EXPECT_EQ(Fnow()->text(), QStringLiteral("300 Hz"));
  ASSERT_TRUE(WaitFor([&] { return !g().run.running && Idle(); }, 30000));
  watch.stop();

  EXPECT_TRUE(answers_.boxes().empty()) << "100 ms steps need no warning";
  EXPECT_TRUE(sawStop);
  EXPECT_TRUE(lockedWhileRunning);
  EXPECT_FALSE(Fnow()->isVisible());
  EXPECT_TRUE(w_.Child<QWidget>("grpChannels")->isEnabled());
  EXPECT_TRUE(w_.Child<QWidget>("edtF1")->isEnabled());
  EXPECT_EQ(Button()->Glyph().toImage(), resources::LedOffGlyph().toImage());
  // lblFnow showed F1 at the start, then the step now playing at each of the first 179 buffers
  // handed back (the 180th ends the run): whole hertz, rising from 300 to 3000.
  ASSERT_EQ(shown.size(), 180);
  EXPECT_EQ(shown.front(), QStringLiteral("300 Hz"));
  EXPECT_EQ(shown.back(), QStringLiteral("3000 Hz"));
  int previous = 0;
  for (const QString& text : shown) {
    ASSERT_TRUE(text.endsWith(QStringLiteral(" Hz"))) << text.toStdString();
    const int hz = text.chopped(3).toInt();
    EXPECT_GE(hz, previous);
    EXPECT_LE(hz, 3000);
    previous = hz;
  }

  const QByteArray exported =
      ExportWithCommandLine({QStringLiteral("--speed"), QStringLiteral("slow"),
                             QStringLiteral("--duration"), QStringLiteral("18")});
  ASSERT_EQ(DataChunk(exported).size(), 180 * 4410 * 4);
  ExpectCaptureIs(ReadCapture(), DataChunk(exported));
}

TEST_F(FormMainOutputTest, StepWarningsAreShownOncePerStartFromTheButton) {
  w_ = OpenWindow();
  ClickItem(w_, "grpSweepSpeed", 2);
  w_.Child<QSpinBox>("spnDuration")->setValue(5);  // 180 steps of 27 ms
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return !g().run.running && Idle(); }, 30000));
  ASSERT_EQ(answers_.boxes().size(), 1U);
  const ModalAnswerer::Box box = answers_.boxes().front();
  EXPECT_EQ(box.title, QStringLiteral("Sweep too short or too many steps"));
  EXPECT_EQ(box.text, QStringLiteral("Using your requested values results in steps that last less "
                                     "than 100ms.\nThis may cause gaps in the audible output"));
  EXPECT_EQ(box.icon, static_cast<int>(QMessageBox::Warning));
  EXPECT_EQ(g().selection.stepMillis, 27);

  // After a sweep that ran to its end a new start does not warn again ...
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return !g().run.running && Idle(); }, 30000));
  EXPECT_EQ(answers_.boxes().size(), 1U);

  // ... a stop with the button clears that, and a very long sweep raises the step count.
  Button()->click();
  ASSERT_TRUE(g().run.running);
  Button()->click();
  EXPECT_FALSE(g().run.running);
  EXPECT_EQ(answers_.boxes().size(), 1U);
  w_.Child<QSpinBox>("spnDuration")->setValue(3600);
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return g().run.running; }, 5000));
  Button()->click();
  EXPECT_FALSE(g().run.running);
  ASSERT_EQ(answers_.boxes().size(), 2U);
  EXPECT_EQ(answers_.boxes()[1].title, QStringLiteral("Sweep too long or too few steps"));
  EXPECT_TRUE(answers_.boxes()[1].text.endsWith(QStringLiteral(
      " - outside the program's range.\nNumber of steps will be increased to 2769")));
  EXPECT_EQ(g().selection.stepCount, 2769);
}

TEST_F(FormMainOutputTest, SaveAsInAFreshWindowWritesWhatExportWrites) {
  w_ = OpenWindow();
  ClickItem(w_, "grpFrequencyRange", 0);  // Wide, nothing typed
  const QString target = TempDir() + QStringLiteral("/fresh.wav");
  SaveTo(target);
  SaveAs();
  EXPECT_EQ(dialogTitle_, QStringLiteral("Save sweep as Wave file"));
  EXPECT_EQ(dialogFilters_, QStringList{QStringLiteral("Wave files (*.wav)")});
  EXPECT_EQ(dialogSuffix_, QStringLiteral("wav"));
  EXPECT_TRUE(offered_.endsWith(QStringLiteral("/Untitled.wav"))) << offered_.toStdString();
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray saved = file.readAll();
  EXPECT_EQ(DataChunk(saved).size(), 229276);  // one smooth fast sweep
  EXPECT_TRUE(saved == ExportWithCommandLine({QStringLiteral("--range"), QStringLiteral("wide")}));

  // The dialog offers the last name again; a name without extension gets ".wav". A slow plan
  // is written whole, as its export is.
  ClickItem(w_, "grpSweepSpeed", 2);
  SaveTo(TempDir() + QStringLiteral("/slow"));
  SaveAs();
  EXPECT_EQ(offered_, target);
  QFile slow(TempDir() + QStringLiteral("/slow.wav"));
  ASSERT_TRUE(slow.open(QIODevice::ReadOnly));
  EXPECT_TRUE(slow.readAll() ==
              ExportWithCommandLine({QStringLiteral("--range"), QStringLiteral("wide"),
                                     QStringLiteral("--speed"), QStringLiteral("slow")}));
  EXPECT_TRUE(answers_.boxes().empty());
}

// Save As takes F1 and F2 from the fields as Start does: what Start refuses, Save As refuses
// with the same warning and no file; what Start would play is what the file holds.
TEST_F(FormMainOutputTest, SaveAsChecksTheFrequenciesAsStartDoes) {
  struct Row {
    int speed;  // grpSweepSpeed item
    const char* f1;
    const char* f2;
    bool clickStartFirst;
    const char* refusal;  // empty: the file is written
    // The command line's words for the fields (it refuses a value below 1 Hz whatever the
    // speed; one the speed does not use writes the same samples at any value).
    const char* cliF1 = nullptr;
    const char* cliF2 = nullptr;
  };
  const Row rows[] = {
      {0, "0", "3000", true, "F1 must be at least 1 Hz"},  // refused by Start first
      {0, "0", "3000", false, "F1 must be at least 1 Hz"},
      {0, "300", "-5", false, "F2 must be at least 1 Hz"},
      {7, "0", "-5", false, "", "1", "1"},  // "Impulse" uses neither field
      {0, "500", "6000", false, ""},
  };
  w_ = OpenWindow();
  ClickItem(w_, "grpFrequencyRange", 4);  // Custom
  int serial = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.f1) + " " + row.f2);
    ClickItem(w_, "grpSweepSpeed", row.speed);
    w_.Child<QLineEdit>("edtF1")->setText(QString::fromLatin1(row.f1));
    w_.Child<QLineEdit>("edtF2")->setText(QString::fromLatin1(row.f2));
    answers_.clear();
    if (row.clickStartFirst) {
      Button()->click();
      ASSERT_EQ(answers_.boxes().size(), 1U);
      EXPECT_EQ(answers_.boxes().front().text, QString::fromLatin1(row.refusal));
      ASSERT_TRUE(Idle());
    }
    const QString target = TempDir() + QStringLiteral("/checked-%1.wav").arg(++serial);
    SaveTo(target);
    answers_.clear();
    SaveAs();
    if (*row.refusal != '\0') {
      ASSERT_EQ(answers_.boxes().size(), 1U);
      EXPECT_EQ(answers_.boxes().front().title, QStringLiteral("Warning"));
      EXPECT_EQ(answers_.boxes().front().text, QString::fromLatin1(row.refusal));
      EXPECT_EQ(answers_.boxes().front().icon, static_cast<int>(QMessageBox::Warning));
      EXPECT_FALSE(dialogShown_) << "nothing to name when nothing can be written";
      EXPECT_FALSE(QFileInfo::exists(target));
      continue;
    }
    EXPECT_TRUE(answers_.boxes().empty());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList speed =
        row.speed == 7 ? QStringList{QStringLiteral("--speed"), QStringLiteral("impulse")}
                       : QStringList{};
    EXPECT_TRUE(file.readAll() ==
                ExportWithCommandLine(
                    speed + QStringList{QStringLiteral("--range"), QStringLiteral("custom"),
                                        QStringLiteral("--f1"),
                                        QString::fromLatin1(row.cliF1 ? row.cliF1 : row.f1),
                                        QStringLiteral("--f2"),
                                        QString::fromLatin1(row.cliF2 ? row.cliF2 : row.f2)}));
  }
}

// A steady tone plays until it is stopped: Save As has no pass of it to write. It says so in a
// box, offers no file name and writes nothing, playing or not (a playing tone goes on); a sweep
// is saved as before afterwards.
TEST_F(FormMainOutputTest, SaveAsOfASteadyToneSavesNothingAndSaysSo) {
  const QString nothingSaved = QStringLiteral(
      "Nothing was saved: a steady tone (\"Manual\", \"No sweep\") plays until it is stopped "
      "and has no pass to save.");
  struct Row {
    int speed;  // grpSweepSpeed item
    bool playing;
  };
  w_ = OpenWindow();
  int serial = 0;
  for (const Row row : {Row{4, false}, Row{8, false}, Row{4, true}, Row{8, true}}) {
    SCOPED_TRACE(std::to_string(row.speed) + (row.playing ? " playing" : " idle"));
    ClickItem(w_, "grpSweepSpeed", row.speed);
    if (row.playing) {
      Button()->click();
      ASSERT_TRUE(WaitFor([&] { return Button()->text() == QStringLiteral("&Stop   "); }, 5000));
    }
    const QString target = TempDir() + QStringLiteral("/steady-%1.wav").arg(++serial);
    SaveTo(target);
    answers_.clear();
    SaveAs();
    ASSERT_EQ(answers_.boxes().size(), 1U);
    const ModalAnswerer::Box box = answers_.boxes().front();
    EXPECT_EQ(box.title, app::WaveSaveAs::kTitle);
    EXPECT_EQ(box.text.toStdString(), nothingSaved.toStdString());
    EXPECT_EQ(box.icon, static_cast<int>(QMessageBox::Warning));
    EXPECT_FALSE(dialogShown_) << "nothing to name when nothing can be written";
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(
        QDir(TempDir()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("steady")),
        QStringList());
    EXPECT_EQ(w_->saveAs().FileName(), QStringLiteral("Untitled.wav"));
    if (row.playing) {
      EXPECT_TRUE(g().run.running);
      EXPECT_EQ(Button()->text(), QStringLiteral("&Stop   "));
      Button()->click();
      ASSERT_TRUE(WaitFor([&] { return !g().run.running && Idle(); }, 5000));
    }
  }

  ClickItem(w_, "grpSweepSpeed", 2);  // "Slow"
  const QString slow = TempDir() + QStringLiteral("/slow-after.wav");
  SaveTo(slow);
  answers_.clear();
  SaveAs();
  EXPECT_TRUE(offered_.endsWith(QStringLiteral("/Untitled.wav"))) << offered_.toStdString();
  QFile file(slow);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll() ==
              ExportWithCommandLine({QStringLiteral("--speed"), QStringLiteral("slow")}));
  EXPECT_TRUE(answers_.boxes().empty());
}

// Options > "Describe the signal in saved files": off at first, kept in Tessimar.conf, and when
// on Save As adds the step cues and the command that writes the same samples; the samples are
// those of a plain Save As.
TEST_F(FormMainOutputTest, DescribeOptionAddsCuesAndTheReproducingCommand) {
  w_ = OpenWindow();
  auto* describe = w_.Child<QAction>("OptionsDescribe");
  ASSERT_NE(describe, nullptr);
  EXPECT_TRUE(describe->isCheckable());
  EXPECT_FALSE(describe->isChecked());
  ClickItem(w_, "grpSweepSpeed", 2);  // "Slow": 180 steps of 250 ms
  const QString plain = TempDir() + QStringLiteral("/plain.wav");
  SaveTo(plain);
  SaveAs();
  describe->trigger();
  EXPECT_TRUE(describe->isChecked());
  EXPECT_TRUE(w_->settings().ReadDescribeSavedFiles());
  const QString described = TempDir() + QStringLiteral("/described.wav");
  SaveTo(described);
  SaveAs();

  wavfile::WavFileInfo info;
  ASSERT_EQ(wavfile::ReadWavFile(plain.toStdString(), info), "");
  EXPECT_TRUE(info.cues.empty());
  EXPECT_FALSE(info.Info("ICMT").has_value());
  ASSERT_EQ(wavfile::ReadWavFile(described.toStdString(), info), "");
  ASSERT_EQ(info.cues.size(), 180U);
  for (uint32_t k = 0; k < 180; ++k) EXPECT_EQ(info.cues[k].frame, k * 11025) << k;
  EXPECT_EQ(info.cues.front().label, "300.000 Hz");
  EXPECT_EQ(info.cues.back().label, "3000.000 Hz");
  const std::string command = info.Info("ICMT").value_or("");
  const std::string prefix = "tessimar export described.wav ";
  ASSERT_EQ(command.rfind(prefix, 0), 0U) << command;

  QFile plainFile(plain);
  QFile describedFile(described);
  ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly));
  ASSERT_TRUE(describedFile.open(QIODevice::ReadOnly));
  const QByteArray samples = DataChunk(plainFile.readAll());
  EXPECT_TRUE(DataChunk(describedFile.readAll()) == samples);
  // The command's options (no quoting needed for these) write the same samples.
  const QStringList args = QString::fromStdString(command.substr(prefix.size()))
                               .split(QLatin1Char(' '), Qt::SkipEmptyParts);
  EXPECT_TRUE(DataChunk(ExportWithCommandLine(args)) == samples) << command;

  // The choice outlives the window.
  w_ = OpenWindow();
  EXPECT_TRUE(w_.Child<QAction>("OptionsDescribe")->isChecked());
  EXPECT_TRUE(w_->saveAs().describe());
}

TEST_F(FormMainOutputTest, SaveAsDuringOutputLeavesThePlayingRunAlone) {
  w_ = OpenWindow();
  ClickItem(w_, "grpSweepSpeed", 2);
  w_.Child<QSpinBox>("spnDuration")->setValue(18);
  // Save the same plan while it plays: the export has a state of its own.
  const QString target = TempDir() + QStringLiteral("/during.wav");
  bool savedWhileRunning = false;
  QTimer::singleShot(0, [&] {
    savedWhileRunning = g().run.running;
    SaveTo(target);
    SaveAs();
  });
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(target); }, 30000));
  ASSERT_TRUE(WaitFor([&] { return !g().run.running && Idle(); }, 30000));
  EXPECT_TRUE(savedWhileRunning);
  const QStringList slow18 = {QStringLiteral("--speed"), QStringLiteral("slow"),
                              QStringLiteral("--duration"), QStringLiteral("18")};
  ExpectCaptureIs(ReadCapture(), DataChunk(ExportWithCommandLine(slow18)));
  QFile saved(target);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // The file holds what Start would play: the slow plan as the last start left it.
  EXPECT_TRUE(saved.readAll() == ExportWithCommandLine(slow18));
}

TEST_F(FormMainOutputTest, SaveAsAsksBeforeReplacingAndReportsFailures) {
  w_ = OpenWindow();
  const QString target = TempDir() + QStringLiteral("/existing.wav");
  {
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
  }
  // The dialog's question is answered No: the file stays.
  int asked = 0;
  answers_.onFileDialog = [&](QFileDialog& dialog) {
    if (++asked > 1) {
      dialog.reject();
      return;
    }
    TypeFileName(dialog, target);
    QTimer::singleShot(0, &dialog, [&dialog] {
      if (dialog.isVisible()) dialog.reject();  // still open after the No
    });
    QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
  };
  SaveAs();
  ASSERT_EQ(answers_.boxes().size(), 1U);  // the replace question, closed without Yes
  EXPECT_TRUE(answers_.boxes().front().text.contains(QStringLiteral("existing.wav")))
      << answers_.boxes().front().title.toStdString() << ": "
      << answers_.boxes().front().text.toStdString();
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("keep me"));
  file.close();

  // Yes replaces it.
  answers_.clear();
  answers_.answerYes = [](const ModalAnswerer::Box& box) {
    return box.text.contains(QStringLiteral("replace"));
  };
  SaveTo(target);
  SaveAs();
  EXPECT_EQ(answers_.boxes().size(), 1U);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(DataChunk(file.readAll()).size(), 229276);
  file.close();

  // A folder that does not exist: the reason is shown and nothing is written.
  answers_.clear();
  const QString missing = TempDir() + QStringLiteral("/no-such-folder/a.wav");
  SaveTo(missing);
  SaveAs();
  EXPECT_FALSE(QFile::exists(missing));
  ASSERT_EQ(answers_.BoxesTitled(app::WaveSaveAs::kTitle).size(), 1U);
  EXPECT_TRUE(answers_.boxes().back().text.contains(QStringLiteral("No such file or directory")))
      << answers_.boxes().back().text.toStdString();
}

TEST_F(FormMainOutputTest, ALongExportShowsProgressAndCancelLeavesNoFile) {
  w_ = OpenWindow();
  ClickItem(w_, "grpSweepSpeed", 2);
  // A start of an hour-long sweep leaves the longest plan: 2769 steps of 1300 ms (635 MB).
  w_.Child<QSpinBox>("spnDuration")->setValue(3600);
  Button()->click();
  Button()->click();
  ASSERT_EQ(g().selection.stepCount, 2769);
  const QString target = TempDir() + QStringLiteral("/long.wav");
  SaveTo(target);
  w_->saveAs().SetProgressAfterMillis(0);  // however fast this disk is
  bool progressShown = false;
  QTimer cancel;
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    auto* progress = w_.form->findChild<QProgressDialog*>(QStringLiteral("SaveProgress"));
    if (progress != nullptr && progress->isVisible()) {
      progressShown = true;
      progress->cancel();
    }
  });
  cancel.start(20);
  SaveAs();
  cancel.stop();
  EXPECT_TRUE(progressShown);
  EXPECT_FALSE(QFile::exists(target));
  EXPECT_EQ(QDir(TempDir()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("long")),
            QStringList());
  EXPECT_TRUE(answers_.BoxesTitled(app::WaveSaveAs::kTitle).empty()) << "a cancel is no failure";
}

// A frequency above half the sample rate is played as it stands (folded by the sampling); the
// status line names what is heard, and nothing stops the start.
TEST_F(FormMainOutputTest, FrequencyAboveHalfTheRateIsNamedInTheStatusLineAndStillPlays) {
  struct Row {
    int speed;  // grpSweepSpeed item
    const char* f1;
    const char* f2;
    const char* note;
  };
  const Row rows[] = {
      {0, "25000", "3000", "Above 22050 Hz: F1 25000 Hz is heard as 19100 Hz"},
      {0, "300", "40000", "Above 22050 Hz: F2 40000 Hz is heard as 4100 Hz"},
      {1, " 44101", "70000",
       "Above 22050 Hz: F1 44101 Hz is heard as 1 Hz, F2 70000 Hz is heard as 18200 Hz"},
      {8, "25000", "40000", "Above 22050 Hz: F1 25000 Hz is heard as 19100 Hz"},  // F2 unused
      {5, "25000", "40000", ""},  // white noise uses neither
      {0, "22050", "3000", ""},
      {0, "abc", "3000", ""},  // a start plays the fallback, 150 Hz
      {0, "300", "3000", ""},
  };
  w_ = OpenWindow();
  ClickItem(w_, "grpFrequencyRange", 4);  // "Custom": both fields are the user's
  auto* note = w_.Child<QLabel>("lblStatusNote");
  ASSERT_NE(note, nullptr);
  for (const Row& row : rows) {
    ClickItem(w_, "grpSweepSpeed", row.speed);
    for (const auto& [name, text] : {std::pair{"edtF1", row.f1}, std::pair{"edtF2", row.f2}}) {
      QLineEdit* edit = w_.Child<QLineEdit>(name);
      edit->selectAll();
      QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    EXPECT_EQ(note->text(), QString::fromLatin1(row.note)) << row.f1 << " " << row.f2;
    EXPECT_LE(note->sizeHint().width(), note->width()) << "clipped: " << row.note;
    EXPECT_TRUE(note->isVisible());
  }

  // Start is never refused for it, and no box is shown.
  ClickItem(w_, "grpSweepSpeed", 8);  // "No sweep"
  QLineEdit* f1 = w_.Child<QLineEdit>("edtF1");
  f1->selectAll();
  QTest::keyClicks(f1, QStringLiteral("25000"));
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return Button()->text() == QStringLiteral("&Stop   "); }, 5000));
  EXPECT_EQ(g().selection.f1, 25000);
  EXPECT_EQ(note->text(), QStringLiteral("Above 22050 Hz: F1 25000 Hz is heard as 19100 Hz"));
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return Idle(); }, 5000));
  EXPECT_TRUE(answers_.boxes().empty());
}

TEST_F(FormMainOutputTest, CloseDuringOutputStopsThenSaves) {
  w_ = OpenWindow();
  ClickItem(w_, "grpSweepSpeed", 8);  // "No sweep": plays until stopped
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return Button()->text() == QStringLiteral("&Stop   "); }, 5000));
  // Close while the tone is really playing: a reset drops what has not gone out yet.
  ASSERT_TRUE(WaitFor([&] { return ReadCapture().size() > 4; }, 5000));
  w_.Child<QSlider>("tkbLeftLevel")->setValue(9);
  w_->close();
  EXPECT_FALSE(g().run.running);
  EXPECT_FALSE(w_->outputRun().deviceOpen());
  EXPECT_TRUE(Idle());
  w_.form.reset();
  EXPECT_EQ(StoredSettings().at(QStringLiteral("LeftLevel")), QStringLiteral("9"));
  EXPECT_EQ(StoredSettings().at(QStringLiteral("SweepSpeed")), QStringLiteral("8"));
  // What played is the steady tone at 300 Hz, from its first sample.
  const QByteArray capture = ReadCapture();
  const QByteArray exported =
      DataChunk(ExportWithCommandLine({QStringLiteral("--speed"), QStringLiteral("no-sweep"),
                                       QStringLiteral("--seconds"), QStringLiteral("2")}));
  ASSERT_GT(capture.size(), 4);
  const qsizetype n = std::min(capture.size(), exported.size());
  EXPECT_TRUE(capture.left(n) == exported.left(n));
}

// Exit takes the window off the screen before anything that may take time: the output's stop
// (which waits for the device), the saves and the teardown all come after the hide.
TEST_F(FormMainOutputTest, CloseHidesTheWindowBeforeTheOutputStops) {
  w_ = OpenWindow();
  ClickItem(w_, "grpSweepSpeed", 8);  // "No sweep": plays until stopped
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return ReadCapture().size() > 4; }, 5000));
  struct HideWatch : QObject {
    const Generator* g = nullptr;
    app::FormMain* form = nullptr;
    int hides = 0;
    bool playingAtHide = false;
    bool deviceOpenAtHide = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (watched == form && event->type() == QEvent::Hide && hides++ == 0) {
        playingAtHide = g->run.running;
        deviceOpenAtHide = form->outputRun().deviceOpen();
      }
      return false;
    }
  } watch;
  watch.g = &g();
  watch.form = w_.form.get();
  w_->installEventFilter(&watch);
  w_->close();
  w_->removeEventFilter(&watch);
  EXPECT_EQ(watch.hides, 1);
  EXPECT_TRUE(watch.playingAtHide) << "the window stayed up while the output stopped";
  EXPECT_TRUE(watch.deviceOpenAtHide);
  EXPECT_FALSE(w_->isVisible());
  EXPECT_FALSE(g().run.running);
  EXPECT_FALSE(w_->outputRun().deviceOpen());
}

TEST_F(FormMainOutputTest, LevelChangeDuringOutputRestartsOnlyWhenAGainChanged) {
  w_ = OpenWindow();
  ClickItem(w_, "grpSweepSpeed", 8);
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return g().leftTableValid && g().rightTableValid; }, 5000));
  w_->TimerLevelChgTimer();  // creation's pending firing, applied now
  ASSERT_TRUE(WaitFor([&] { return g().leftTableValid; }, 5000));
  const long double used = g().leftGainUsed;

  // A change and its undoing within the second: the firing finds nothing to do.
  auto* bar = w_.Child<QSlider>("tkbLeftLevel");
  bar->setValue(25);
  bar->setValue(20);
  w_->TimerLevelChgTimer();
  EXPECT_TRUE(g().leftTableValid);
  EXPECT_EQ(g().leftGainUsed, used);

  // Two real changes: one restart, whose open rebuilds the tables at the last level.
  bar->setValue(30);
  bar->setValue(31);
  w_->TimerLevelChgTimer();
  EXPECT_TRUE(g().run.running);
  ASSERT_TRUE(WaitFor([&] { return g().leftTableValid && g().rightTableValid; }, 5000));
  EXPECT_EQ(g().leftGainUsed, g().selection.leftGain);
  EXPECT_LT(g().leftGainUsed, used);

  // Waveform and channel relation only mark the tables stale; output goes on.
  ClickItem(w_, "RadioGroupWaveform", 1);
  EXPECT_FALSE(g().leftTableValid);
  EXPECT_TRUE(g().run.running);
  QTest::qWait(50);
  EXPECT_FALSE(g().leftTableValid);
  Button()->click();
  EXPECT_TRUE(Idle());
}

TEST_F(FormMainOutputTest, PageUpOnTheStartButtonNudgesAManualTone) {
  w_ = OpenWindow();
  ClickItem(w_, "grpSweepSpeed", 4);  // "Manual": both bars at the bottom, 300 Hz
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return Button()->text() == QStringLiteral("&Stop   "); }, 5000));
  EXPECT_EQ(g().run.leftFrequency, 300.0L);
  Button()->setFocus();
  QTest::keyClick(Button(), Qt::Key_PageUp);
  // The next refill carries it out: one step up, and the request is used up.
  ASSERT_TRUE(WaitFor([&] { return g().run.nudgeDirection == 2; }, 5000));
  EXPECT_GT(g().run.leftFrequency, 300.0L);
  EXPECT_LT(g().run.leftFrequency, 320.0L);
  const long double up = g().run.leftFrequency;
  QTest::keyClick(Button(), Qt::Key_PageDown);
  ASSERT_TRUE(WaitFor([&] { return g().run.nudgeDirection == 2; }, 5000));
  EXPECT_LT(g().run.leftFrequency, up);
  Button()->click();
  EXPECT_TRUE(Idle());
}

// Points the default sound output somewhere else for the rest of this process.
void UseSoundConfig(const QString& name, const QByteArray& body) {
  const QString path = TempDir() + QLatin1Char('/') + name;
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(body);
  file.close();
  qputenv("ALSA_CONFIG_PATH", path.toLocal8Bit());
}

TEST_F(FormMainOutputTest, OpenErrorIsShownInAWarningBox) {
  UseSoundConfig(QStringLiteral("nodevice.conf"), "pcm.!default { type hw card 42 }\n");
  w_ = OpenWindow();
  Button()->click();
  EXPECT_FALSE(g().run.running);
  EXPECT_TRUE(Idle());
  ASSERT_EQ(answers_.boxes().size(), 1U);
  const ModalAnswerer::Box box = answers_.boxes().front();
  EXPECT_EQ(box.title, QStringLiteral("Warning"));
  EXPECT_EQ(box.icon, static_cast<int>(QMessageBox::Warning));
  EXPECT_TRUE(box.text.startsWith(QStringLiteral("Error opening waveform audio.\n")))
      << box.text.toStdString();
  EXPECT_FALSE(box.text.contains(QLatin1Char('\r')));
  EXPECT_TRUE(w_.Child<QWidget>("grpChannels")->isEnabled());
}

TEST_F(FormMainOutputTest, DeviceFailureDuringARunIsShownAndTheWindowGoesIdle) {
  // The file device writing to a full disk fails once output has begun.
  UseSoundConfig(
      QStringLiteral("full.conf"),
      "pcm.null { type null }\n"
      "pcm.!default { type file slave.pcm \"null\" file \"/dev/full\" format \"raw\" }\n");
  w_ = OpenWindow();
  ClickItem(w_, "grpSweepSpeed", 8);
  Button()->click();
  ASSERT_TRUE(
      WaitFor([&] { return !answers_.boxes().empty() && Idle() && !g().run.running; }, 10000));
  const ModalAnswerer::Box box = answers_.boxes().front();
  EXPECT_EQ(box.title, QStringLiteral("Warning"));
  EXPECT_FALSE(box.text.isEmpty());
  EXPECT_TRUE(w_.Child<QWidget>("grpChannels")->isEnabled());
  EXPECT_TRUE(w_.Child<QWidget>("edtF1")->isEnabled());
}

// A settings write that fails at Start abandons the start before the device is opened: the
// store's error is shown and the window stays idle. The blockers fail for root as well: a file
// where the store's folder belongs, a folder where its file belongs. Once the blocker is gone the
// same window starts, and the start stores the settings.
struct SettingsBlocker {
  const char* name;
  bool folderInsteadOfFile;  // false: a plain file in place of the Quillmoor folder
  const char* error;
};

void PrintTo(const SettingsBlocker& b, std::ostream* os) { *os << b.name; }

class FormMainOutputSettingsWriteTest : public FormMainOutputTest,
                                        public ::testing::WithParamInterface<SettingsBlocker> {};

TEST_P(FormMainOutputSettingsWriteTest, StartIsAbandonedWithTheStoresError) {
  const SettingsBlocker& blocker = GetParam();
  w_ = OpenWindow();
  ClickItem(w_, "grpSweepSpeed", 8);  // "No sweep": plays until stopped, no plan warnings
  // Made after the window's creation, which only reads (and creates nothing).
  const QString folder = settingsRoot_ + QStringLiteral("/Quillmoor");
  const QString blockPath =
      blocker.folderInsteadOfFile ? folder + QStringLiteral("/Tessimar.conf") : folder;
  if (blocker.folderInsteadOfFile) {
    ASSERT_TRUE(QDir().mkpath(blockPath));
  } else {
    QFile file(blockPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a folder");
  }
  QFile::remove(CapturePath());
  const QString fnowBefore = Fnow()->text();

  Button()->click();
  ASSERT_EQ(answers_.boxes().size(), 1U);
  const ModalAnswerer::Box box = answers_.boxes().front();
  EXPECT_EQ(box.title, w_->windowTitle());
  EXPECT_EQ(box.text, QString::fromLatin1(blocker.error));
  EXPECT_EQ(box.icon, static_cast<int>(QMessageBox::Warning));
  EXPECT_FALSE(g().run.running);
  EXPECT_FALSE(w_->outputRun().deviceOpen());
  EXPECT_FALSE(QFile::exists(CapturePath())) << "the device was opened";
  EXPECT_TRUE(Idle());
  EXPECT_EQ(Fnow()->text(), fnowBefore);
  EXPECT_TRUE(w_.Child<QWidget>("grpChannels")->isEnabled());
  EXPECT_TRUE(w_.Child<QWidget>("edtF1")->isEnabled());
  // Nothing happens later either: no device report, no further box.
  QTest::qWait(200);
  EXPECT_FALSE(QFile::exists(CapturePath()));
  EXPECT_TRUE(Idle());
  EXPECT_EQ(answers_.boxes().size(), 1U);

  ASSERT_TRUE(blocker.folderInsteadOfFile ? QDir(blockPath).removeRecursively()
                                          : QFile::remove(blockPath));
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return Button()->text() == QStringLiteral("&Stop   "); }, 5000));
  EXPECT_EQ(StoredSettings().at(QStringLiteral("SweepSpeed")), QStringLiteral("8"));
  ASSERT_TRUE(WaitFor([&] { return ReadCapture().size() > 0; }, 5000)) << "nothing played";
  Button()->click();
  EXPECT_TRUE(Idle());
  EXPECT_EQ(answers_.boxes().size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(
    Blockers, FormMainOutputSettingsWriteTest,
    ::testing::Values(SettingsBlocker{"FileForFolder", false,
                                      "Failed to create key \\Software\\Quillmoor\\Tessimar"},
                      SettingsBlocker{"FolderForFile", true,
                                      "Failed to set data for 'FrequencyRange'"}),
    [](const ::testing::TestParamInfo<SettingsBlocker>& info) {
      return std::string(info.param.name);
    });

// A frequency field that a start cannot use refuses the start: one "Warning" box with the reason,
// before any plan warning, no device, and the window idle and ready for a corrected start. The
// speeds that do not use a field start whatever it holds.
struct FieldCase {
  const char* name;
  int speedItem;  // grpSweepSpeed
  const char* f1;
  const char* f2;
  const char* refusal;  // empty: the start goes ahead
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class FormMainOutputFieldTest : public FormMainOutputTest,
                                public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FormMainOutputFieldTest, StartIsRefusedOnlyWhenTheSpeedUsesTheField) {
  const FieldCase& c = GetParam();
  w_ = OpenWindow();
  ClickItem(w_, "grpSweepSpeed", c.speedItem);
  // 5 s slow sweeps would warn about short steps; the refusal comes first.
  w_.Child<QSpinBox>("spnDuration")->setValue(5);
  auto type = [this](const char* field, const char* text) {
    auto* edit = w_.Child<QLineEdit>(field);
    ASSERT_NE(edit, nullptr) << field;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(text));
    ASSERT_EQ(edit->text(), QString::fromLatin1(text));
  };
  type("edtF1", c.f1);
  type("edtF2", c.f2);
  QFile::remove(CapturePath());
  const QString fnowBefore = Fnow()->text();

  Button()->click();
  const QString refusal = QString::fromLatin1(c.refusal);
  if (refusal.isEmpty()) {
    ASSERT_TRUE(WaitFor([&] { return Button()->text() == QStringLiteral("&Stop   "); }, 5000));
    ASSERT_TRUE(WaitFor([&] { return ReadCapture().size() > 0; }, 5000)) << "nothing played";
    Button()->click();
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(answers_.boxes().empty());
    return;
  }
  ASSERT_EQ(answers_.boxes().size(), 1U);
  const ModalAnswerer::Box box = answers_.boxes().front();
  EXPECT_EQ(box.title, QStringLiteral("Warning"));
  EXPECT_EQ(box.text, refusal);
  EXPECT_EQ(box.icon, static_cast<int>(QMessageBox::Warning));
  EXPECT_FALSE(g().run.running);
  EXPECT_FALSE(w_->outputRun().deviceOpen());
  EXPECT_FALSE(QFile::exists(CapturePath())) << "the device was opened";
  EXPECT_TRUE(Idle());
  EXPECT_EQ(Fnow()->text(), fnowBefore);
  EXPECT_TRUE(w_.Child<QWidget>("edtF1")->isEnabled());
  EXPECT_TRUE(w_.Child<QWidget>("grpSweepSpeed")->isEnabled());
  QTest::qWait(200);
  EXPECT_FALSE(QFile::exists(CapturePath()));
  EXPECT_EQ(answers_.boxes().size(), 1U);

  // Corrected, the same window starts; the refused start left no step warning behind, so this
  // start gives it.
  type("edtF1", "300");
  type("edtF2", "3000");
  Button()->click();
  // The file device takes the 5 s sweep as fast as it comes, so the run may have played to its
  // end and stopped by itself before the wait first looks: what counts is that it played.
  ASSERT_TRUE(WaitFor([&] { return ReadCapture().size() > 0; }, 5000)) << "nothing played";
  if (g().run.running) Button()->click();
  ASSERT_TRUE(WaitFor([&] { return !g().run.running && Idle(); }, 5000));
  ASSERT_EQ(answers_.boxes().size(), 2U);
  EXPECT_EQ(answers_.boxes()[1].title, QStringLiteral("Sweep too short or too many steps"));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FormMainOutputFieldTest,
    ::testing::Values(FieldCase{"SlowZeroF1", 2, "0", "3000", "F1 must be at least 1 Hz"},
                      FieldCase{"SlowHugeF2", 2, "300", "99999999999", "F2 is out of range"},
                      FieldCase{"SlowZeroF1HugeF2", 2, "-5", "99999999999",
                                "F1 must be at least 1 Hz"},
                      FieldCase{"NoSweepIgnoresF2", 8, "300", "0", ""}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessimar::test
