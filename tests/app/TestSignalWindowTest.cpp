// SPDX-License-Identifier: GPL-3.0-or-later
// The window's "Test signal" menu and the two added waveforms: what the choice plays and shows
// (lblFnow naming the signal, the sweep-speed group showing no choice), how any click in that
// group ends it, its key in the settings file (old files keep today's behaviour), and Save As of
// a test signal compared with `tessimar export --signal`; Test signal > Parameters...: the dialog's
// texts checked with the command line's words, kept across a restart, played and saved (with the
// reproducing command of a described file) as `tessimar export` with the same options writes.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSlider>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "app/RadioGroup.h"
#include "app/StartStopButton.h"
#include "app/TestSignalMenu.h"
#include "dialogs/SignalParametersDialog.h"
#include "synth/SpeedMode.h"
#include "wavfile/WavReader.h"

namespace tessimar::test {
namespace {

class TestSignalWindowTest : public WindowTest {
 protected:
  const Generator& g() const { return w_->generator(); }
  QAction* Item(const char* name) const { return w_.Child<QAction>(name); }
  QLabel* Label(const char* name) const { return w_.Child<QLabel>(name); }
  QLineEdit* Edit(const char* name) const { return w_.Child<QLineEdit>(name); }
  app::RadioGroup* Speeds() const { return w_.Child<app::RadioGroup>("grpSweepSpeed"); }
  // The sweep-speed items shown checked.
  std::vector<int> CheckedSpeeds() const {
    std::vector<int> checked;
    for (int i = 0; i < Speeds()->Count(); ++i) {
      if (Speeds()->Button(i)->isChecked()) checked.push_back(i);
    }
    return checked;
  }

  // Writes the window's one-pass signal through File > Save As and returns the file's bytes.
  QByteArray SaveAs(const QString& name) {
    const QString path = TempDir() + QLatin1Char('/') + name;
    answers_.onFileDialog = [path](QFileDialog& dialog) {
      auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (edit != nullptr) edit->setText(path);
      QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
    };
    w_->FileSaveAsClick();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  using Fields = std::vector<std::pair<std::string, QString>>;
  // Test signal > Parameters... with the fields set as given (a line edit's text, a fixed list's
  // item of that text as data, an editable list's text; "independent" ticks the uncorrelated
  // channels for "1"), then OK; a refusal leaves the dialog open, and it is then cancelled.
  // Returns the refusals shown, in order.
  std::vector<std::string> EditParameters(const Fields& fields) {
    int calls = 0;
    answers_.clear();
    answers_.onOtherModal = [&fields, &calls](QWidget& modal) {
      auto* dialog = qobject_cast<SignalParametersDialog*>(&modal);
      if (dialog == nullptr || calls++ > 0) {
        if (auto* other = qobject_cast<QDialog*>(&modal)) other->reject();
        return;
      }
      for (const auto& [option, text] : fields) {
        if (option == "independent") {
          auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("Parameter_independent"));
          ASSERT_NE(box, nullptr);
          box->setChecked(text == QStringLiteral("1"));
          continue;
        }
        QWidget* field = dialog->Field(option);
        ASSERT_NE(field, nullptr) << option;
        if (auto* edit = qobject_cast<QLineEdit*>(field)) {
          edit->setText(text);
        } else if (auto* list = qobject_cast<QComboBox*>(field); list->isEditable()) {
          list->setEditText(text);
        } else {
          ASSERT_GE(list->findData(text), 0) << option;
          list->setCurrentIndex(list->findData(text));
        }
      }
      dialog->accept();
    };
    Item("TestSignalParameters")->trigger();
    answers_.onOtherModal = nullptr;
    std::vector<std::string> refusals;
    for (const auto& box : answers_.BoxesTitled(SignalParametersDialog::kTitle)) {
      refusals.push_back(box.text.toStdString());
    }
    return refusals;
  }
};

// One row of each signal with parameters, every parameter changed: the dialog's texts and the
// `tessimar export` options that mean the same.
struct EditedRow {
  const char* signal;
  std::vector<std::pair<std::string, QString>> fields;
  QStringList words;  // after --signal <signal>
};
const std::vector<EditedRow>& EditedRows() {
  const auto q = [](const char* text) { return QString::fromLatin1(text); };
  static const std::vector<EditedRow> rows = {
      {"sync-sweep",
       {{"sweep-seconds", q("1.5")}, {"lead-in", q("0.25")}},
       {q("--sweep-seconds"), q("1.5"), q("--lead-in"), q("0.25")}},
      {"linear-sweep", {{"sweep-seconds", q("0.5")}}, {q("--sweep-seconds"), q("0.5")}},
      {"harmonics", {{"harmonics", q("2:-40,5:-80@90")}}, {q("--harmonics"), q("2:-40,5:-80@90")}},
      {"pulse", {{"duty", q("25")}}, {q("--duty"), q("25")}},
      {"bursts",
       {{"bursts", q("100,1000")}, {"cycles", q("10")}, {"gap", q("0.5")}, {"window", q("rect")}},
       {q("--bursts"), q("100,1000"), q("--cycles"), q("10"), q("--gap"), q("0.5"), q("--window"),
        q("rect")}},
      {"din",
       {{"tones", q("300,9000")}, {"ratio", q("2")}},
       {q("--tones"), q("300,9000"), q("--ratio"), q("2")}},
      {"tones",
       {{"tones", q("500,1200,3000")}, {"ratio", q("1,0.5,0.25")}},
       {q("--tones"), q("500,1200,3000"), q("--ratio"), q("1,0.5,0.25")}},
      {"measurement-multitone",
       {{"spacing", q("octave")},
        {"from", q("40")},
        {"to", q("10000")},
        {"length", q("32768")},
        {"level-sets", q("rms")}},
       {q("--spacing"), q("octave"), q("--from"), q("40"), q("--to"), q("10000"), q("--length"),
        q("32768"), q("--level-sets"), q("rms")}},
      {"periodic-pink",
       {{"length", q("16384")}, {"seed", q("7")}, {"independent", q("1")}},
       {q("--length"), q("16384"), q("--seed"), q("7"), q("--channels"), q("independent")}},
      {"band-pink",
       {{"band", q("500-2000")}, {"seed", q("3")}},
       {q("--band"), q("500-2000"), q("--seed"), q("3")}},
  };
  return rows;
}

// Every signal's edited parameters play as export plays them: Save As of the row is the bytes
// `tessimar export --signal <signal>` with the same options writes, Start plays those samples,
// and a described file's command writes them again.
TEST_F(TestSignalWindowTest, EditedParametersSaveAsExportWritesThem) {
  w_ = OpenWindow();
  int n = 0;
  for (const EditedRow& r : EditedRows()) {
    SCOPED_TRACE(r.signal);
    Item((std::string("TestSignal_") + r.signal).c_str())->trigger();
    ASSERT_TRUE(Item("TestSignalParameters")->isEnabled());
    ASSERT_TRUE(EditParameters(r.fields).empty());
    const QStringList words =
        QStringList{QStringLiteral("--signal"), QString::fromLatin1(r.signal)} + r.words;
    const QByteArray saved = SaveAs(QStringLiteral("edited-%1.wav").arg(++n));
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(saved == ExportWithCommandLine(words)) << words.join(' ').toStdString();
    // The signal's default is another file: the parameters did reach the samples.
    EXPECT_FALSE(saved == ExportWithCommandLine(words.mid(0, 2)));
    ClickItem(w_, "grpChannels", 0);  // the next row in phase again
  }
  // Start plays the same block, looped: the device gets the export's samples over and over.
  Item("TestSignal_bursts")->trigger();
  const QByteArray block = DataChunk(ExportWithCommandLine(
      {QStringLiteral("--signal"), QStringLiteral("bursts"), QStringLiteral("--bursts"),
       QStringLiteral("100,1000"), QStringLiteral("--cycles"), QStringLiteral("10"),
       QStringLiteral("--gap"), QStringLiteral("0.5"), QStringLiteral("--window"),
       QStringLiteral("rect")}));
  ASSERT_FALSE(block.isEmpty());
  auto* button = w_.Child<app::StartStopButton>("BitBtnStartStop");
  button->click();
  ASSERT_TRUE(WaitFor([&] { return QFileInfo(CapturePath()).size() >= 2 * block.size(); }, 20000));
  button->click();
  ASSERT_TRUE(WaitFor([&] { return !g().run.running; }, 5000));
  const QByteArray played = ReadCapture();
  ASSERT_GE(played.size(), 2 * block.size());
  EXPECT_TRUE(played.left(block.size()) == block);
  EXPECT_TRUE(played.mid(block.size(), block.size()) == block);

  // Signals without parameters leave the item disabled.
  for (const char* signal : {"TestSignal_multitone", "TestSignal_jitter", "TestSignal_dim"}) {
    Item(signal)->trigger();
    EXPECT_FALSE(Item("TestSignalParameters")->isEnabled()) << signal;
  }
  Item("TestSignalSweep")->trigger();
  EXPECT_FALSE(Item("TestSignalParameters")->isEnabled());

  // Described: the file's own command names the parameters and writes the same samples.
  w_.Child<QAction>("OptionsDescribe")->trigger();
  Item("TestSignal_bursts")->trigger();
  const QString described = QStringLiteral("described-bursts.wav");
  const QByteArray file = SaveAs(described);
  wavfile::WavFileInfo info;
  ASSERT_EQ(wavfile::ReadWavFile((TempDir() + QLatin1Char('/') + described).toStdString(), info),
            "");
  const std::string command = info.Info("ICMT").value_or("");
  const std::string prefix = "tessimar export " + described.toStdString() + " ";
  ASSERT_EQ(command.rfind(prefix, 0), 0U) << command;
  EXPECT_NE(command.find("--bursts 100,1000"), std::string::npos) << command;
  EXPECT_NE(command.find("--window rect"), std::string::npos) << command;
  const QStringList args = QString::fromStdString(command.substr(prefix.size()))
                               .split(QLatin1Char(' '), Qt::SkipEmptyParts);
  EXPECT_TRUE(DataChunk(ExportWithCommandLine(args)) == DataChunk(file)) << command;
}

// The dialog's texts are kept in the settings file under SignalParameters/<signal>/<option>, come
// back into the dialog and the signal after a restart, and each signal keeps its own (smpte's
// tones are not din's).
TEST_F(TestSignalWindowTest, ParametersAreKeptAcrossARestart) {
  w_ = OpenWindow();
  Item("TestSignal_smpte")->trigger();
  ASSERT_TRUE(EditParameters({{"tones", QStringLiteral("50,6000")}}).empty());
  Item("TestSignal_band-pink")->trigger();
  ASSERT_TRUE(
      EditParameters({{"band", QStringLiteral("20-80")}, {"length", QStringLiteral("131072")}})
          .empty());
  EXPECT_EQ(Label("lblFnow")->text().toStdString(), "20 .. 80 Hz, 131072 frames, seed 0");
  w_.form->close();
  w_.form.reset();
  const std::map<QString, QString> stored = StoredSettings();
  EXPECT_EQ(stored.at(QStringLiteral("SignalParameters/smpte/tones")), QStringLiteral("50,6000"));
  EXPECT_EQ(stored.at(QStringLiteral("SignalParameters/smpte/ratio")), QString());
  EXPECT_EQ(stored.at(QStringLiteral("SignalParameters/band-pink/band")), QStringLiteral("20-80"));
  EXPECT_EQ(stored.at(QStringLiteral("SignalParameters/band-pink/length")),
            QStringLiteral("131072"));
  EXPECT_EQ(stored.count(QStringLiteral("SignalParameters/din/tones")), 0U);

  w_ = OpenWindow();
  EXPECT_EQ(g().selection.speedMode, kBandPink);
  EXPECT_EQ(Label("lblFnow")->text().toStdString(), "20 .. 80 Hz, 131072 frames, seed 0");
  EXPECT_TRUE(SaveAs(QStringLiteral("band.wav")) ==
              ExportWithCommandLine({QStringLiteral("--signal"), QStringLiteral("band-pink"),
                                     QStringLiteral("--band"), QStringLiteral("20-80"),
                                     QStringLiteral("--length"), QStringLiteral("131072")}));
  Item("TestSignal_din")->trigger();
  EXPECT_EQ(Label("lblFnow")->text().toStdString(), "DIN 250 Hz + 8 kHz, 4:1");
  Item("TestSignal_smpte")->trigger();
  EXPECT_EQ(g().selection.tones, (std::array<int32_t, 2>{50, 6000}));
  // The dialog opens with the stored texts.
  QString shown;
  answers_.onOtherModal = [&shown](QWidget& modal) {
    if (auto* d = qobject_cast<SignalParametersDialog*>(&modal)) {
      shown = qobject_cast<QLineEdit*>(d->Field("tones"))->text();
    }
    if (auto* d = qobject_cast<QDialog*>(&modal)) d->reject();
  };
  Item("TestSignalParameters")->trigger();
  EXPECT_EQ(shown, QStringLiteral("50,6000"));
}

// Wrong texts are refused in the dialog with the command line's own words (it stays open, and
// nothing is stored); a stored text that the window's state no longer allows is refused at Start
// and Save As with those words, and plays nothing.
TEST_F(TestSignalWindowTest, BadParametersAreRefusedWithTheCommandLinesWords) {
  w_ = OpenWindow();
  struct Bad {
    const char* signal;
    std::string option;
    const char* text;
    const char* refusal;  // what `tessimar export --signal <signal> --<option> <text>` says
  };
  for (const Bad& b :
       {Bad{"pulse", "duty", "120", "--duty: must be a number of percent from 1 to 99, not 120"},
        Bad{"sync-sweep", "sweep-seconds", "0.05",
            "--sweep-seconds: must be 0.1 to 3600 seconds, not 0.05"},
        Bad{"bursts", "cycles", "6.3",
            "--cycles: must be 0.5 to 100 cycles in half cycles (6.5, 10, 0.5), not 6.3"},
        Bad{"band-pink", "band", "2000-500",
            "--band: must be LO-HI in Hz with 0 < LO < HI <= 22050 (half the rate), or full, "
            "speaker or subwoofer; not 2000-500"},
        Bad{"periodic-white", "length", "1000",
            "--length: must be a power of two from 1024 to 1048576 frames, not 1000"},
        Bad{"measurement-multitone", "count", "12",
            "--count: applies to --spacing linear only (the other spacings take every centre "
            "from --from to --to)"}}) {
    SCOPED_TRACE(b.signal);
    Item((std::string("TestSignal_") + b.signal).c_str())->trigger();
    EXPECT_EQ(EditParameters({{b.option, QString::fromLatin1(b.text)}}),
              std::vector<std::string>{b.refusal});
    EXPECT_EQ(w_->settings().ReadText(app::SettingsStore::SignalParameterKey(
                  QString::fromLatin1(b.signal), QString::fromStdString(b.option))),
              QString());
    // The command line's own refusal of the same option.
    EXPECT_NE(ExportRefusal({QStringLiteral("--signal"), QString::fromLatin1(b.signal),
                             QStringLiteral("--") + QString::fromStdString(b.option),
                             QString::fromLatin1(b.text)})
                  .indexOf(QString::fromLatin1(b.refusal)),
              -1);
  }

  // Each tone at its level: 31 tones at -20 dB sum far above full scale, refused as export
  // refuses them. Taken at -41 dB, the same texts clip once the level is raised to 0 dB: Start
  // and Save As refuse with the command line's words and nothing plays.
  Item("TestSignal_measurement-multitone")->trigger();
  const std::vector<std::string> refusals =
      EditParameters({{"level-sets", QStringLiteral("tone")}});
  ASSERT_EQ(refusals.size(), 1U);
  EXPECT_NE(ExportRefusal({QStringLiteral("--signal"), QStringLiteral("measurement-multitone"),
                           QStringLiteral("--level-sets"), QStringLiteral("tone")})
                .indexOf(QString::fromStdString(refusals[0])),
            -1)
      << refusals[0];
  auto* level = w_.Child<QSlider>("tkbLeftLevel");
  level->setValue(level->maximum());
  ASSERT_TRUE(EditParameters({{"level-sets", QStringLiteral("tone")}}).empty());
  auto* button = w_.Child<app::StartStopButton>("BitBtnStartStop");
  button->click();
  ASSERT_TRUE(WaitFor([&] { return g().run.running; }, 5000));
  // Raised while it plays: the level's change stops the output with the refusal.
  answers_.clear();
  level->setValue(0);
  w_->TimerLevelChgTimer();  // as it fires a second later
  ASSERT_TRUE(WaitFor([&] { return !g().run.running; }, 5000));
  ASSERT_EQ(answers_.boxes().size(), 1U);
  const std::string clipped = answers_.boxes()[0].text.toStdString();
  EXPECT_EQ(clipped.rfind("--level-sets tone: the multitone's peak would be +", 0), 0U) << clipped;
  EXPECT_NE(ExportRefusal({QStringLiteral("--signal"), QStringLiteral("measurement-multitone"),
                           QStringLiteral("--level-sets"), QStringLiteral("tone"),
                           QStringLiteral("--left-level"), QStringLiteral("0")})
                .indexOf(QString::fromStdString(clipped)),
            -1);
  answers_.clear();
  button->click();
  EXPECT_FALSE(g().run.running);
  ASSERT_EQ(answers_.boxes().size(), 1U);
  EXPECT_EQ(answers_.boxes()[0].text.toStdString(), clipped);
  answers_.clear();
  EXPECT_TRUE(SaveAs(QStringLiteral("clipped.wav")).isEmpty());
  ASSERT_EQ(answers_.boxes().size(), 1U);
}

TEST_F(TestSignalWindowTest, MenuPlaysInPlaceOfTheSweepSpeedUntilOneIsChosen) {
  w_ = OpenWindow();
  ClickItem(w_, "grpSweepSpeed", 2);  // "Slow"
  ASSERT_EQ(g().selection.speedMode, kSlow);
  EXPECT_TRUE(Item("TestSignalSweep")->isChecked());
  EXPECT_EQ(CheckedSpeeds(), std::vector<int>{2});

  struct Row {
    const char* item;
    SpeedMode code;
    const char* now;  // lblFnow: the signal and its tones
  };
  for (const Row r :
       {Row{"TestSignal_smpte", kSmpte, "SMPTE 60 Hz + 7 kHz, 4:1"},
        Row{"TestSignal_din", kDin, "DIN 250 Hz + 8 kHz, 4:1"},
        Row{"TestSignal_ccif", kCcif, "CCIF 19 kHz + 20 kHz, 1:1"},
        Row{"TestSignal_multitone", kMultitone, "31 tones, 20 Hz .. 20 kHz"},
        Row{"TestSignal_bursts", kToneBursts, "6 bursts, 20 .. 63 Hz"},
        Row{"TestSignal_measurement-multitone", kMeasurementMultitone,
            "31 tones, 20 Hz .. 20 kHz, product-free"},
        Row{"TestSignal_periodic-white", kPeriodicWhite, "65536 frames, seed 0"},
        Row{"TestSignal_periodic-pink", kPeriodicPink, "65536 frames, seed 0"},
        Row{"TestSignal_band-pink", kBandPink, "20 .. 20000 Hz, 65536 frames, seed 0"}}) {
    SCOPED_TRACE(r.item);
    Item(r.item)->trigger();
    EXPECT_TRUE(Item(r.item)->isChecked());
    EXPECT_EQ(g().selection.speedMode, r.code);
    EXPECT_EQ(Label("lblFnow")->text().toStdString(), r.now);
    // The test signals take no F1 or F2 and no slow-sweep options.
    EXPECT_FALSE(Edit("edtF1")->isVisible());
    EXPECT_FALSE(Edit("edtF2")->isVisible());
    EXPECT_FALSE(w_.Child<QWidget>("spnDuration")->isEnabled());
    // The group shows no choice while the signal plays in its place; its index stays.
    EXPECT_EQ(Speeds()->ItemIndex(), 2);
    EXPECT_TRUE(CheckedSpeeds().empty());
  }
  // The menu's first item gives the sweep speed back, checked in the group again.
  Item("TestSignalSweep")->trigger();
  EXPECT_EQ(g().selection.speedMode, kSlow);
  EXPECT_TRUE(Edit("edtF1")->isVisible());
  EXPECT_EQ(Label("lblFnow")->text(), QStringLiteral("slow"));
  EXPECT_EQ(CheckedSpeeds(), std::vector<int>{2});

  // Any click in the group ends a test signal: another sweep speed, or the one the group kept
  // beside the signal.
  struct Click {
    const char* signal;
    int item;  // grpSweepSpeed
    SpeedMode code;
    const char* now;
  };
  for (const Click c : {Click{"TestSignal_ccif", 5, kWhiteNoise, "white noise"},  // another
                        Click{"TestSignal_din", 5, kWhiteNoise, "white noise"},   // the kept one
                        Click{"TestSignal_bursts", 2, kSlow, "slow"},
                        Click{"TestSignal_smpte", 2, kSlow, "slow"}}) {
    SCOPED_TRACE(std::string(c.signal) + " then item " + std::to_string(c.item));
    Item(c.signal)->trigger();
    ASSERT_TRUE(CheckedSpeeds().empty());
    ClickItem(w_, "grpSweepSpeed", c.item);
    EXPECT_EQ(g().selection.speedMode, c.code);
    EXPECT_TRUE(Item("TestSignalSweep")->isChecked());
    EXPECT_FALSE(Item(c.signal)->isChecked());
    EXPECT_EQ(CheckedSpeeds(), std::vector<int>{c.item});
    EXPECT_EQ(Label("lblFnow")->text().toStdString(), c.now);
  }
}

// While a test signal plays, lblFnow is shown and names it, through a change of signal during
// output; the stop hides it.
TEST_F(TestSignalWindowTest, WhileATestSignalPlaysTheLabelNamesIt) {
  w_ = OpenWindow();
  auto* button = w_.Child<app::StartStopButton>("BitBtnStartStop");
  Item("TestSignal_smpte")->trigger();
  button->click();
  ASSERT_TRUE(WaitFor([&] { return button->text() == QStringLiteral("&Stop   "); }, 5000));
  EXPECT_TRUE(Label("lblFnow")->isVisible());
  EXPECT_EQ(Label("lblFnow")->text().toStdString(), "SMPTE 60 Hz + 7 kHz, 4:1");

  Item("TestSignal_multitone")->trigger();  // restarts the output with the other signal
  ASSERT_TRUE(WaitFor(
      [&] { return g().run.running && button->text() == QStringLiteral("&Stop   "); }, 5000));
  EXPECT_TRUE(Label("lblFnow")->isVisible());
  EXPECT_EQ(Label("lblFnow")->text().toStdString(), "31 tones, 20 Hz .. 20 kHz");

  button->click();
  ASSERT_TRUE(WaitFor(
      [&] { return !g().run.running && button->text() == QStringLiteral("&Start   "); }, 5000));
  EXPECT_FALSE(Label("lblFnow")->isVisible());
  EXPECT_TRUE(answers_.boxes().empty());
}

// A level bar moved and put back within the second: the level timer's firing finds the gains as
// they were, restarts nothing, and the label goes on naming the signal that plays.
TEST_F(TestSignalWindowTest, TheLevelTimerLeavesThePlayingSignalsNameAlone) {
  w_ = OpenWindow();
  auto* button = w_.Child<app::StartStopButton>("BitBtnStartStop");
  Item("TestSignal_din")->trigger();
  button->click();
  ASSERT_TRUE(WaitFor([&] { return button->text() == QStringLiteral("&Stop   "); }, 5000));
  ASSERT_TRUE(WaitFor([&] { return g().leftTableValid; }, 5000));
  auto* bar = w_.Child<QSlider>("tkbLeftLevel");
  const int level = bar->value();
  bar->setValue(level + 1);
  bar->setValue(level);
  w_->TimerLevelChgTimer();  // as it fires a second later
  EXPECT_TRUE(g().run.running);
  EXPECT_TRUE(Label("lblFnow")->isVisible());
  EXPECT_EQ(Label("lblFnow")->text().toStdString(), "DIN 250 Hz + 8 kHz, 4:1");
  button->click();
  ASSERT_TRUE(WaitFor([&] { return !g().run.running; }, 5000));
}

TEST_F(TestSignalWindowTest, ChoiceIsKeptInItsOwnKey) {
  struct Case {
    const char* stored;  // nullptr: no key, as every file written before the menu
    SpeedMode mode;
    const char* checked;
  };
  for (const Case c :
       {Case{nullptr, kSlowLoop, "TestSignalSweep"}, Case{"", kSlowLoop, "TestSignalSweep"},
        Case{"slow", kSlowLoop, "TestSignalSweep"},  // a sweep speed: not a signal
        Case{"noise", kSlowLoop, "TestSignalSweep"},
        Case{"multitone", kMultitone, "TestSignal_multitone"}, Case{"din", kDin, "TestSignal_din"},
        Case{"measurement-multitone", kMeasurementMultitone, "TestSignal_measurement-multitone"}}) {
    SCOPED_TRACE(c.stored == nullptr ? "(none)" : c.stored);
    std::map<QString, QString> values = {{QStringLiteral("SweepSpeed"), QStringLiteral("3")}};
    if (c.stored != nullptr) values[app::TestSignalMenu::Key()] = QString::fromLatin1(c.stored);
    StoreSettings(values);
    w_ = OpenWindow();
    EXPECT_EQ(g().selection.speedMode, c.mode);
    EXPECT_TRUE(Item(c.checked)->isChecked());
    // The stored sweep speed is the group's index either way; a stored signal shows it unchecked.
    EXPECT_EQ(Speeds()->ItemIndex(), 3);
    EXPECT_EQ(CheckedSpeeds(), c.mode == kSlowLoop ? std::vector<int>{3} : std::vector<int>{});
    w_.form->close();
    w_.form.reset();
  }

  // Exit stores the choice, and the next window plays it again.
  w_ = OpenWindow();
  Item("TestSignal_bursts")->trigger();
  w_.form->close();
  w_.form.reset();
  EXPECT_EQ(StoredSettings().at(app::TestSignalMenu::Key()), QStringLiteral("bursts"));
  EXPECT_EQ(StoredSettings().at(QStringLiteral("SweepSpeed")), QStringLiteral("3"));
  w_ = OpenWindow();
  EXPECT_EQ(g().selection.speedMode, kToneBursts);
  Item("TestSignalSweep")->trigger();
  w_.form->close();
  w_.form.reset();
  EXPECT_EQ(StoredSettings().at(app::TestSignalMenu::Key()), QString());
}

TEST_F(TestSignalWindowTest, SaveAsWritesWhatExportWrites) {
  w_ = OpenWindow();
  Item("TestSignal_multitone")->trigger();
  EXPECT_TRUE(SaveAs(QStringLiteral("multitone.wav")) ==
              ExportWithCommandLine({QStringLiteral("--signal"), QStringLiteral("multitone")}));
  Item("TestSignal_smpte")->trigger();
  ClickItem(w_, "grpChannels", 1);  // 180 degrees
  EXPECT_TRUE(SaveAs(QStringLiteral("smpte.wav")) ==
              ExportWithCommandLine({QStringLiteral("--signal"), QStringLiteral("smpte"),
                                     QStringLiteral("--channels"), QStringLiteral("180")}));

  // The added waveforms, in a wide fast sweep.
  Item("TestSignalSweep")->trigger();
  ClickItem(w_, "grpChannels", 0);
  ClickItem(w_, "grpFrequencyRange", 0);
  ClickItem(w_, "RadioGroupWaveform", static_cast<int>(Waveform::kSawtooth));
  EXPECT_EQ(g().selection.waveform, Waveform::kSawtooth);
  EXPECT_TRUE(SaveAs(QStringLiteral("sawtooth.wav")) ==
              ExportWithCommandLine({QStringLiteral("--range"), QStringLiteral("wide"),
                                     QStringLiteral("--waveform"), QStringLiteral("sawtooth")}));
  ClickItem(w_, "RadioGroupWaveform", static_cast<int>(Waveform::kTriangle));
  EXPECT_TRUE(SaveAs(QStringLiteral("triangle.wav")) ==
              ExportWithCommandLine({QStringLiteral("--range"), QStringLiteral("wide"),
                                     QStringLiteral("--waveform"), QStringLiteral("triangle")}));
}

// Save As of every row with a pass, in the default format and in formats of every rate class,
// encoding and oscillator, is byte for byte what `tessimar export` of the same selection writes
// (white noise has no seed the window could name, so it is left out).
TEST_F(TestSignalWindowTest, EveryRowSavedInEveryFormatIsWhatExportWrites) {
  w_ = OpenWindow();
  struct Row {
    const char* speedItem;  // in the sweep-speed group, or nullptr for a test signal
    int item;
    const char* signal;  // the test signal's menu item and command-line word
    QStringList words;
  };
  const auto q = [](const char* text) { return QString::fromLatin1(text); };
  const Row rows[] = {
      {"grpSweepSpeed", 0, nullptr, {q("--speed"), q("fast-smooth")}},
      {"grpSweepSpeed", 1, nullptr, {q("--speed"), q("fast-stepped")}},
      {"grpSweepSpeed", 2, nullptr, {q("--speed"), q("slow")}},
      {"grpSweepSpeed", 3, nullptr, {q("--speed"), q("slow-loop")}},
      {"grpSweepSpeed", 6, nullptr, {q("--speed"), q("pink")}},
      {"grpSweepSpeed", 7, nullptr, {q("--speed"), q("impulse")}},
      {nullptr, 0, "smpte", {q("--signal"), q("smpte")}},
      {nullptr, 0, "din", {q("--signal"), q("din")}},
      {nullptr, 0, "ccif", {q("--signal"), q("ccif")}},
      {nullptr, 0, "multitone", {q("--signal"), q("multitone")}},
      {nullptr, 0, "bursts", {q("--signal"), q("bursts")}},
      {nullptr, 0, "periodic-white", {q("--signal"), q("periodic-white")}},
      {nullptr, 0, "periodic-pink", {q("--signal"), q("periodic-pink")}},
      {nullptr, 0, "band-pink", {q("--signal"), q("band-pink")}},
      {nullptr, 0, "harmonics", {q("--signal"), q("harmonics")}},
      {nullptr, 0, "pulse", {q("--signal"), q("pulse")}},
      {nullptr, 0, "jitter", {q("--signal"), q("jitter")}},
      {nullptr, 0, "dim", {q("--signal"), q("dim")}},
      {nullptr, 0, "tones", {q("--signal"), q("tones")}},
  };
  struct Format {
    std::vector<const char*> items;  // the Output Format menu's
    QStringList words;
  };
  const Format formats[] = {
      {{"OutputFormatRate44100", "OutputFormat_s16", "OutputFormat_table",
        "OutputFormatDither_none"},
       {}},
      {{"OutputFormatRate96000", "OutputFormat_s24", "OutputFormat_table"},
       {q("--rate"), q("96000"), q("--format"), q("s24"), q("--oscillator"), q("table"),
        q("--dither"), q("none")}},
      {{"OutputFormatRate192000", "OutputFormat_f32", "OutputFormat_precise"},
       {q("--rate"), q("192000"), q("--format"), q("f32"), q("--oscillator"), q("precise"),
        q("--dither"), q("none")}},
      {{"OutputFormatRate48000", "OutputFormat_s16", "OutputFormat_precise",
        "OutputFormatDither_tpdf"},
       {q("--rate"), q("48000"), q("--format"), q("s16"), q("--oscillator"), q("precise"),
        q("--dither"), q("tpdf")}},
  };
  int n = 0;
  for (const Format& f : formats) {
    for (const char* name : f.items) {
      QAction* item = w_.Child<QAction>(name);
      ASSERT_NE(item, nullptr) << name;
      item->trigger();
    }
    for (const Row& r : rows) {
      SCOPED_TRACE((r.words + f.words).join(' ').toStdString());
      if (r.signal != nullptr) {
        Item((std::string("TestSignal_") + r.signal).c_str())->trigger();
      } else {
        Item("TestSignalSweep")->trigger();
        ClickItem(w_, r.speedItem, r.item);
      }
      const QByteArray saved = SaveAs(QStringLiteral("row-%1.wav").arg(++n));
      ASSERT_FALSE(saved.isEmpty());
      EXPECT_TRUE(saved == ExportWithCommandLine(r.words + f.words));
    }
  }
}

}  // namespace
}  // namespace tessimar::test
