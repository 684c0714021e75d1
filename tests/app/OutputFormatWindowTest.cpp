// SPDX-License-Identifier: GPL-3.0-or-later
// The window's Options > Output Format: its defaults and its keys in Tessimar.conf (old files and
// values that are no choice give the defaults), the finer levels and frequencies the fields take
// only in a format other than the default one (a fraction of a hertz rounded in the field in the
// default one), the format beside the device, and Save As in a chosen format read back by sox.
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "app/OutputFormatMenu.h"
#include "app/StartStopButton.h"
#include "app/WaveSaveAs.h"
#include "synth/FineValue.h"
#include "synth/Level.h"
#include "synth/StartPlan.h"

namespace tessimar::test {
namespace {

using app::OutputFormatMenu;

class OutputFormatWindowTest : public WindowTest {
 protected:
  const Generator& g() const { return w_->generator(); }
  QAction* Item(const char* name) const { return w_.Child<QAction>(name); }
  QSlider* Bar(const char* name) const { return w_.Child<QSlider>(name); }
  QLabel* Label(const char* name) const { return w_.Child<QLabel>(name); }
  QLineEdit* Edit(const char* name) const { return w_.Child<QLineEdit>(name); }
  app::StartStopButton* Button() const { return w_.Child<app::StartStopButton>("BitBtnStartStop"); }
  // After Start: true once the button offers Stop.
  bool Playing() {
    return WaitFor([&] { return Button()->text() == QStringLiteral("&Stop   "); }, 5000);
  }
  // Stop, and true once the run has ended.
  bool Stopped() {
    Button()->click();
    return WaitFor([&] { return !g().run.running; }, 5000);
  }

  // Chooses the items as the user does (a triggered checkable item checks itself).
  void Choose(const std::vector<const char*>& items) {
    for (const char* name : items) {
      QAction* item = Item(name);
      ASSERT_NE(item, nullptr) << name;
      ASSERT_TRUE(item->isEnabled()) << name;
      item->trigger();
    }
  }
  // The names of the checked format items, in menu order.
  QStringList Checked() const {
    QStringList names;
    for (QAction* a : w_.Child<QMenu>("OptionsOutputFormat")->actions()) {
      if (a->isCheckable() && a->isChecked()) names << a->objectName();
    }
    return names;
  }
  void Reopen() {
    w_->close();
    w_.form.reset();
    w_ = OpenWindow();
  }
  void Type(const char* edit, const QString& text) {
    Edit(edit)->selectAll();
    QTest::keyClicks(Edit(edit), text);
  }
  // A start of "No sweep" with F1 as typed, into the ALSA file device, and the stop after it.
  void StartAndStop(const QString& f1) {
    ClickItem(w_, "grpSweepSpeed", 8);  // "No sweep"
    Type("edtF1", f1);
    Button()->click();
    ASSERT_TRUE(Playing());
    ASSERT_TRUE(Stopped());
  }
  // The level scale's labels top to bottom ("hidden" for one not shown).
  std::string ScaleTexts() const {
    QList<QLabel*> scale;
    for (QLabel* label : w_.Child<QWidget>("GroupBox1")->findChildren<QLabel*>()) {
      if (label->objectName().startsWith(QStringLiteral("LevelScale"))) scale << label;
    }
    std::sort(scale.begin(), scale.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
    QStringList texts;
    for (QLabel* label : scale)
      texts << (label->isVisible() ? label->text() : QStringLiteral("hidden"));
    return texts.join(QLatin1Char(' ')).toStdString();
  }
};

const QStringList kDefaultChecks = {
    QStringLiteral("OutputFormatRate44100"), QStringLiteral("OutputFormat_s16"),
    QStringLiteral("OutputFormat_table"), QStringLiteral("OutputFormatDither_none")};

TEST_F(OutputFormatWindowTest, DefaultsAndChoicesComeBackFromTessimarConf) {
  w_ = OpenWindow();
  EXPECT_EQ(Checked(), kDefaultChecks);
  EXPECT_TRUE(g().selection.format == SignalFormat{});
  EXPECT_FALSE(Item("OutputFormatDither_tpdf")->isEnabled());
  EXPECT_EQ(Label("lblOutputDevice")->text(), QStringLiteral("44.1 kHz 16-bit"));
  QStringList rates;
  for (QAction* a : w_.Child<QMenu>("OptionsOutputFormat")->actions()) {
    if (a->objectName().startsWith(QStringLiteral("OutputFormatRate"))) rates << a->text();
  }
  EXPECT_EQ(rates, (QStringList{QStringLiteral("44100 Hz"), QStringLiteral("48000 Hz"),
                                QStringLiteral("88200 Hz"), QStringLiteral("96000 Hz"),
                                QStringLiteral("192000 Hz")}));

  // Each choice is stored at once, in the command line's words.
  Choose({"OutputFormatRate96000", "OutputFormat_s24", "OutputFormat_precise"});
  const SignalFormat chosen{96000, SampleEncoding::kS24, OscillatorKind::kPrecise,
                            DitherKind::kNone};
  EXPECT_TRUE(g().selection.format == chosen);
  EXPECT_EQ(Label("lblOutputDevice")->text(), QStringLiteral("96 kHz 24-bit precise"));
  EXPECT_FALSE(Item("OutputFormatDither_tpdf")->isEnabled());  // 24-bit
  std::map<QString, QString> stored = StoredSettings();
  EXPECT_EQ(stored[OutputFormatMenu::RateKey()], QStringLiteral("96000"));
  EXPECT_EQ(stored[OutputFormatMenu::EncodingKey()], QStringLiteral("s24"));
  EXPECT_EQ(stored[OutputFormatMenu::OscillatorKey()], QStringLiteral("precise"));
  EXPECT_EQ(stored[OutputFormatMenu::DitherKey()], QStringLiteral("none"));
  Reopen();
  EXPECT_TRUE(g().selection.format == chosen);
  EXPECT_EQ(Checked(),
            (QStringList{QStringLiteral("OutputFormatRate96000"),
                         QStringLiteral("OutputFormat_s24"), QStringLiteral("OutputFormat_precise"),
                         QStringLiteral("OutputFormatDither_none")}));

  // TPDF dither with 16-bit output of the precise oscillator only; leaving either turns it off.
  Choose({"OutputFormat_s16"});
  ASSERT_TRUE(Item("OutputFormatDither_tpdf")->isEnabled());
  Choose({"OutputFormatDither_tpdf"});
  EXPECT_EQ(g().selection.format.dither, DitherKind::kTpdf);
  EXPECT_EQ(Label("lblOutputDevice")->text(), QStringLiteral("96 kHz 16-bit precise TPDF"));
  Reopen();
  EXPECT_EQ(g().selection.format.dither, DitherKind::kTpdf);
  for (const char* away : {"OutputFormat_f32", "OutputFormat_table"}) {
    SCOPED_TRACE(away);
    Choose({"OutputFormat_s16", "OutputFormat_precise", "OutputFormatDither_tpdf", away});
    EXPECT_EQ(g().selection.format.dither, DitherKind::kNone);
    EXPECT_TRUE(Item("OutputFormatDither_none")->isChecked());
    EXPECT_FALSE(Item("OutputFormatDither_tpdf")->isEnabled());
    EXPECT_EQ(StoredSettings()[OutputFormatMenu::DitherKey()], QStringLiteral("none"));
  }

  // And back to the original signal.
  Choose({"OutputFormatRate44100", "OutputFormat_s16", "OutputFormat_table"});
  EXPECT_TRUE(g().selection.format == SignalFormat{});
  Reopen();
  EXPECT_EQ(Checked(), kDefaultChecks);
}

TEST_F(OutputFormatWindowTest, AStoredValueThatIsNoChoiceGivesThatPartsDefault) {
  struct Row {
    std::map<QString, QString> stored;
    SignalFormat expected;
  };
  using E = SampleEncoding;
  using O = OscillatorKind;
  using D = DitherKind;
  const Row rows[] = {
      {{}, SignalFormat{}},  // a file from before the menu
      {{{"SampleRate", "44101"}, {"SampleFormat", "s24"}}, {44100, E::kS24, O::kTable, D::kNone}},
      {{{"SampleRate", "96000 "}}, SignalFormat{}},  // not a whole number
      {{{"SampleRate", "-48000"}}, SignalFormat{}},
      {{{"SampleRate", "192000"}, {"SampleFormat", "S24"}}, {192000, E::kS16, O::kTable, D::kNone}},
      {{{"SampleFormat", "f32"}, {"Oscillator", "fast"}}, {44100, E::kF32, O::kTable, D::kNone}},
      {{{"Oscillator", "precise"}, {"Dither", "tpdf"}}, {44100, E::kS16, O::kPrecise, D::kTpdf}},
      {{{"Oscillator", "precise"}, {"Dither", "rectangular"}},
       {44100, E::kS16, O::kPrecise, D::kNone}},
      // Dither the format cannot have is off.
      {{{"SampleFormat", "s24"}, {"Oscillator", "precise"}, {"Dither", "tpdf"}},
       {44100, E::kS24, O::kPrecise, D::kNone}},
      {{{"Dither", "tpdf"}}, SignalFormat{}},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const Row& row = rows[i];
    if (w_.form) {
      w_->close();
      w_.form.reset();
    }
    // The first row finds no file at all; the others give every key, an empty value where the
    // row has none (an empty value is no choice either).
    std::map<QString, QString> values = row.stored;
    if (i > 0) {
      for (const QString& key :
           {OutputFormatMenu::RateKey(), OutputFormatMenu::EncodingKey(),
            OutputFormatMenu::OscillatorKey(), OutputFormatMenu::DitherKey()}) {
        values.try_emplace(key, QString());
      }
      StoreSettings(values);
    }
    w_ = OpenWindow();
    EXPECT_TRUE(g().selection.format == row.expected) << FormatCaption(g().selection.format);
    EXPECT_EQ(Label("lblOutputDevice")->text(),
              QString::fromStdString(FormatCaption(row.expected)));
  }
}

TEST_F(OutputFormatWindowTest, FineLevelsAndFrequenciesOnlyInAFormatOtherThanTheDefault) {
  w_ = OpenWindow();
  QSlider* left = Bar("tkbLeftLevel");
  QSlider* right = Bar("tkbRightLevel");
  // The default format: whole dB to -41, whole hertz (a fraction is rounded in the field before
  // the start reads it).
  left->setValue(20);
  EXPECT_EQ(left->maximum(), 41);
  EXPECT_EQ(Label("lblRightLevel")->text(), QStringLiteral("-20"));  // locked channels
  StartAndStop(QStringLiteral("1000.25"));
  EXPECT_EQ(Edit("edtF1")->text(), QStringLiteral("1000"));
  EXPECT_EQ(g().selection.f1, 1000);
  EXPECT_EQ(g().selection.f1Millis, 0);
  const std::string wholeScale = ScaleTexts();
  EXPECT_EQ(wholeScale, "0 -5 -10 -15 -20 -25 -30 -35 -40");

  // 48 kHz: the same level in hundredths of a dB; three decimals of a hertz. In 16 bits without
  // dither the bar stops at -96.3 dB, the last level that still rounds to a step; in 24 bits it
  // goes to -120 dB.
  Choose({"OutputFormatRate48000"});
  EXPECT_EQ(left->maximum(), 9630);
  EXPECT_EQ(ScaleTexts(), "0 -20 -40 -60 -80");
  Choose({"OutputFormat_s24"});
  EXPECT_EQ(left->maximum(), 12000);
  EXPECT_EQ(right->maximum(), 12000);
  EXPECT_EQ(left->value(), 2000);
  EXPECT_EQ(right->value(), 2000);
  EXPECT_EQ(left->singleStep(), 1);  // 0.01 dB
  EXPECT_EQ(left->pageStep(), 300);  // 3 dB, as the whole-dB bar's page
  EXPECT_EQ(Label("lblLeftLevel")->text(), QStringLiteral("-20"));
  EXPECT_EQ(ScaleTexts(), "0 -20 -40 -60 -80 -100 -120");
  EXPECT_TRUE(g().selection.leftGain == LevelToGain(20));
  left->setValue(2050);
  EXPECT_EQ(Label("lblLeftLevel")->text(), QStringLiteral("-20.5"));
  EXPECT_EQ(Label("lblRightLevel")->text(), QStringLiteral("-20.5"));
  EXPECT_TRUE(g().selection.leftGain == LevelTenthsToGain(205));
  EXPECT_TRUE(g().selection.rightGain == LevelTenthsToGain(205));
  left->setValue(2037);
  EXPECT_EQ(Label("lblLeftLevel")->text(), QStringLiteral("-20.37"));
  EXPECT_TRUE(g().selection.leftGain == LevelHundredthsToGain(2037));
  left->setValue(12000);
  EXPECT_EQ(Label("lblLeftLevel")->text(), QStringLiteral("-120"));
  EXPECT_TRUE(g().selection.leftGain == LevelTenthsToGain(1200));
  left->setValue(2050);

  // What a start reads of the field (the whole hertz for its check, the thousandths into the
  // selection), and what Save As, which reads it the same way, refuses. Save As of "No sweep"
  // would refuse for want of a pass before reading the fields: a sweep here.
  ClickItem(w_, "grpSweepSpeed", 0);  // "Fast (smooth)"
  struct Row {
    const char* typed;
    ParsedFrequency whole;  // the whole hertz the start's check takes
    int32_t millis;
    const char* refused;  // Save As's warning, "" for none
  };
  const ParsedFrequency fallback{.hz = kF1Fallback, .fellBack = true};
  const ParsedFrequency outOfRange{.outOfRange = true};
  for (const Row r :
       {Row{"1000.25", ParsedFrequency::Of(1000), 250, ""},
        Row{" 19999.999", ParsedFrequency::Of(19999), 999, ""},
        Row{"440", ParsedFrequency::Of(440), 0, ""},
        Row{"0.5", ParsedFrequency::Of(0), 500, "F1 must be at least 1 Hz"},
        Row{"1000.2345", fallback, 0, ""},  // four places: the start's fallback
        Row{"1e3", fallback, 0, ""}, Row{"99999999999.5", outOfRange, 500, "F1 is out of range"},
        Row{"30000.5", ParsedFrequency::Of(30000), 500, ""}}) {
    SCOPED_TRACE(r.typed);
    Type("edtF1", QString::fromLatin1(r.typed));
    const ParsedFrequency read = w_->ReadStartInputs().f1;
    EXPECT_EQ(read.outOfRange, r.whole.outOfRange);
    if (!r.whole.outOfRange) {
      EXPECT_EQ(read.hz, r.whole.hz);
    }
    EXPECT_EQ(read.fellBack, r.whole.fellBack);
    EXPECT_EQ(Edit("edtF1")->text(), QString::fromLatin1(r.typed)) << "a fine format keeps it";
    EXPECT_EQ(g().selection.f1Millis, r.millis);
    if (*r.refused != '\0') {
      answers_.clear();
      w_->FileSaveAsClick();  // refused before the dialog
      ASSERT_EQ(answers_.boxes().size(), 1U);
      EXPECT_EQ(answers_.boxes()[0].text, QString::fromLatin1(r.refused));
      answers_.clear();
    }
  }
  // At 48 kHz, 30000.5 Hz folds back to 17999.5 Hz; 22050 Hz is no longer the limit.
  EXPECT_EQ(Label("lblStatusNote")->text(),
            QStringLiteral("Above 24000 Hz: F1 30000.5 Hz is heard as 18000 Hz"));
  Type("edtF1", QStringLiteral("23000"));
  EXPECT_EQ(Label("lblStatusNote")->text(), QString());

  // Kept beside the whole-dB values, which stay valid for the default format, and the tenths,
  // which keep their meaning for versions that know no hundredths (halves to the quieter tenth).
  left->setValue(10045);
  Reopen();
  std::map<QString, QString> stored = StoredSettings();
  EXPECT_EQ(stored[QStringLiteral("LeftLevel")], QStringLiteral("41"));
  EXPECT_EQ(stored[QStringLiteral("LeftLevelTenths")], QStringLiteral("1005"));
  EXPECT_EQ(stored[QStringLiteral("LeftLevelHundredths")], QStringLiteral("10045"));
  EXPECT_EQ(Bar("tkbLeftLevel")->value(), 10045);
  EXPECT_EQ(Label("lblLeftLevel")->text(), QStringLiteral("-100.45"));
  for (const char* name : {"lblLeftLevel", "lblRightLevel"}) {
    EXPECT_LE(Label(name)->sizeHint().width(), Label(name)->width()) << name << " clipped";
  }
  // The scale's labels stand apart, top to bottom.
  QList<QLabel*> scale;
  for (QLabel* label : w_.Child<QWidget>("GroupBox1")->findChildren<QLabel*>()) {
    if (label->objectName().startsWith(QStringLiteral("LevelScale"))) scale << label;
  }
  std::sort(scale.begin(), scale.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
  ASSERT_EQ(scale.size(), 7);
  for (int k = 1; k < scale.size(); ++k) {
    EXPECT_LE(scale[k - 1]->y() + scale[k - 1]->sizeHint().height(), scale[k]->y() + 1)
        << scale[k]->text().toStdString();
  }

  // A coarser value changed since (by a version without the finer keys) wins; finer values that
  // are no level of the format give the next coarser one.
  for (const auto& [whole, tenths, hundredths, position] :
       {std::tuple{"30", "1005", "", 3000}, std::tuple{"41", "1201", "", 4100},
        std::tuple{"21", "205", "", 2050}, std::tuple{"20", "205", "", 2000},
        std::tuple{"12", "x", "", 1200}, std::tuple{"20", "205", "2047", 2047},
        std::tuple{"21", "206", "2047", 2060}, std::tuple{"19", "205", "2047", 1900},
        std::tuple{"41", "1200", "12001", 12000}, std::tuple{"20", "", "2033", 2033}}) {
    SCOPED_TRACE(std::string(tenths) + " " + hundredths);
    w_->close();
    w_.form.reset();
    // Both channels alike: the locked bars follow the one read last. Every key is written, an
    // empty text standing for a missing one (the window's own close stored them all).
    std::map<QString, QString> values;
    for (const char* side : {"Left", "Right"}) {
      const QString name = QString::fromLatin1(side);
      values[name + QStringLiteral("Level")] = QString::fromLatin1(whole);
      values[name + QStringLiteral("LevelTenths")] = QString::fromLatin1(tenths);
      values[name + QStringLiteral("LevelHundredths")] = QString::fromLatin1(hundredths);
    }
    StoreSettings(values);
    w_ = OpenWindow();
    EXPECT_EQ(Bar("tkbLeftLevel")->value(), position);
    EXPECT_EQ(Bar("tkbRightLevel")->value(), position);
  }

  // Back to the default format: the nearest whole dB, halves to the quieter one.
  Bar("tkbLeftLevel")->setValue(2050);
  Choose({"OutputFormatRate44100", "OutputFormat_s16"});
  EXPECT_EQ(Bar("tkbLeftLevel")->maximum(), 41);
  EXPECT_EQ(Bar("tkbLeftLevel")->value(), 21);
  EXPECT_EQ(Label("lblLeftLevel")->text(), QStringLiteral("-21"));
  EXPECT_TRUE(g().selection.leftGain == LevelToGain(21));
  EXPECT_EQ(ScaleTexts(), wholeScale);
  StartAndStop(QStringLiteral("1000.25"));
  EXPECT_EQ(g().selection.f1, 1000);
  EXPECT_EQ(g().selection.f1Millis, 0);
  Reopen();
  EXPECT_EQ(StoredSettings()[QStringLiteral("LeftLevel")], QStringLiteral("21"));
  EXPECT_EQ(Bar("tkbLeftLevel")->value(), 21);
  EXPECT_TRUE(answers_.boxes().empty());
}

// Back in the whole-hertz default format, a fraction left in F1 or F2 is rounded to the nearest
// whole hertz in the field at once (halves up), with a note, so that Start and Save As play what
// the field shows instead of falling back to 150 and 300 Hz; a text that is no number still
// gets those fallbacks, and a fine format keeps the fraction.
// The present-frequency label shows what plays as the format takes it: the thousandths in a
// finer format, at the start and for every buffer that begins to play; whole hertz in the
// default one.
TEST_F(OutputFormatWindowTest, NowPlayingShowsTheFractionTheFormatTakes) {
  w_ = OpenWindow();
  QStringList shown;
  QObject::connect(w_.form.get(), &app::FormMain::FrequencyNowShown,
                   [&](const QString& text) { shown << text; });
  const auto play = [&](const QString& f1, const QString& heard) {
    shown.clear();
    ClickItem(w_, "grpSweepSpeed", 8);  // "No sweep"
    Type("edtF1", f1);
    Button()->click();
    ASSERT_TRUE(Playing());
    // The start's text and those of the buffers that follow it.
    EXPECT_TRUE(WaitFor([&] { return shown.size() >= 3; }, 5000)) << shown.size();
    EXPECT_EQ(Label("lblFnow")->text().toStdString(), heard.toStdString());
    ASSERT_TRUE(Stopped());
    EXPECT_EQ(shown.count(heard), shown.size()) << shown.join(QLatin1Char('|')).toStdString();
  };
  Choose({"OutputFormatRate48000"});
  play(QStringLiteral("1000.25"), QStringLiteral("1000.25 Hz"));
  play(QStringLiteral("440.125"), QStringLiteral("440.125 Hz"));
  play(QStringLiteral("997"), QStringLiteral("997 Hz"));
  Choose({"OutputFormatRate44100"});
  play(QStringLiteral("1000"), QStringLiteral("1000 Hz"));
}

TEST_F(OutputFormatWindowTest, BackInWholeHertzAFractionIsRoundedInTheField) {
  struct Row {
    const char* f1;
    const char* f2;
    const char* f1Shown;  // the fields once the default format is chosen
    const char* f2Shown;
    int32_t f1Played;  // what a start then takes
    int32_t f2Played;
    const char* note;  // the status line ("" for none)
  };
  const Row rows[] = {
      {"1000.25", "2999.5", "1000", "3000", 1000, 3000,
       "F1 1000.25 Hz plays as 1000 Hz, F2 2999.5 Hz plays as 3000 Hz: 44.1 kHz 16-bit takes "
       "whole hertz"},
      {" 19999.999", "4000.499", "20000", "4000", 20000, 4000,
       "F1 19999.999 Hz plays as 20000 Hz, F2 4000.499 Hz plays as 4000 Hz: 44.1 kHz 16-bit "
       "takes whole hertz"},
      {"abc", "1000.5", "abc", "1001", kF1Fallback, 1001,
       "F2 1000.5 Hz plays as 1001 Hz: 44.1 kHz 16-bit takes whole hertz"},
      {"0.25", "1e3", "0", "1e3", 0, kF2Fallback,
       "F1 0.25 Hz plays as 0 Hz: 44.1 kHz 16-bit takes whole hertz"},
      {"440", "3000", "440", "3000", 440, 3000, ""},
  };
  w_ = OpenWindow();
  ClickItem(w_, "grpFrequencyRange", 4);  // "Custom": both fields are the user's
  ClickItem(w_, "grpSweepSpeed", 0);      // "Fast (smooth)": plays both
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.f1) + " " + r.f2);
    Choose({"OutputFormatRate48000"});
    Type("edtF1", QString::fromLatin1(r.f1));
    Type("edtF2", QString::fromLatin1(r.f2));
    w_->ShowStatusNote(QString());
    Choose({"OutputFormatRate96000"});  // another fine format keeps them
    EXPECT_EQ(Edit("edtF1")->text().toStdString(), r.f1);
    EXPECT_EQ(Edit("edtF2")->text().toStdString(), r.f2);
    EXPECT_EQ(Label("lblStatusNote")->text(), QString());

    Choose({"OutputFormatRate44100"});
    ASSERT_TRUE(g().selection.format == SignalFormat{});
    EXPECT_EQ(Edit("edtF1")->text().toStdString(), r.f1Shown);
    EXPECT_EQ(Edit("edtF2")->text().toStdString(), r.f2Shown);
    EXPECT_EQ(Label("lblStatusNote")->text().toStdString(), r.note);

    answers_.clear();
    Button()->click();
    if (r.f1Played < 1) {
      ASSERT_EQ(answers_.boxes().size(), 1U);  // refused as the field now shows it
      EXPECT_EQ(answers_.boxes()[0].text, QStringLiteral("F1 must be at least 1 Hz"));
      EXPECT_FALSE(g().run.running);
    } else {
      ASSERT_TRUE(Playing());
      ASSERT_TRUE(Stopped());
      EXPECT_TRUE(answers_.boxes().empty());
    }
    EXPECT_EQ(g().selection.f1, r.f1Played);
    EXPECT_EQ(g().selection.f2, r.f2Played);
    EXPECT_EQ(g().selection.f1Millis, 0);
    EXPECT_EQ(g().selection.f2Millis, 0);
  }
}

// Typed in the default format, a fraction is rounded when Start or Save As reads the field (the
// field itself shows it as typed until then); the file is what the command line writes for the
// rounded frequencies.
TEST_F(OutputFormatWindowTest, AFractionTypedInWholeHertzIsRoundedWhenStartOrSaveAsReadsIt) {
  w_ = OpenWindow();
  ClickItem(w_, "grpFrequencyRange", 4);  // "Custom"
  ClickItem(w_, "grpSweepSpeed", 0);      // "Fast (smooth)"
  Type("edtF1", QStringLiteral("500.5"));
  Type("edtF2", QStringLiteral("6000.25"));
  EXPECT_EQ(Edit("edtF1")->text(), QStringLiteral("500.5"));
  EXPECT_EQ(Edit("edtF2")->text(), QStringLiteral("6000.25"));
  const QString path = TempDir() + QStringLiteral("/rounded.wav");
  answers_.onFileDialog = [path](QFileDialog& dialog) {
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit != nullptr) edit->setText(path);
    QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
  };
  w_->FileSaveAsClick();
  EXPECT_EQ(Edit("edtF1")->text(), QStringLiteral("501"));
  EXPECT_EQ(Edit("edtF2")->text(), QStringLiteral("6000"));
  EXPECT_EQ(Label("lblStatusNote")->text().toStdString(),
            "F1 500.5 Hz plays as 501 Hz, F2 6000.25 Hz plays as 6000 Hz: 44.1 kHz 16-bit takes "
            "whole hertz");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll() ==
              ExportWithCommandLine({QStringLiteral("--range"), QStringLiteral("custom"),
                                     QStringLiteral("--f1"), QStringLiteral("501"),
                                     QStringLiteral("--f2"), QStringLiteral("6000")}))
      << "differs from the command line's export";

  // Start reads the same way, the note naming only the field it rounded.
  Type("edtF2", QStringLiteral("7999.999"));
  Button()->click();
  ASSERT_TRUE(Playing());
  EXPECT_EQ(Edit("edtF2")->text(), QStringLiteral("8000"));
  EXPECT_EQ(Label("lblStatusNote")->text().toStdString(),
            "F2 7999.999 Hz plays as 8000 Hz: 44.1 kHz 16-bit takes whole hertz");
  EXPECT_EQ(g().selection.f1, 501);
  EXPECT_EQ(g().selection.f2, 8000);
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return !g().run.running; }, 5000));
  EXPECT_TRUE(answers_.boxes().empty());
}

// Numbers the rounding leaves as they are must not fall back to 150 Hz either: a whole number
// written with a point ("1000.0", which the fine formats play as 1000 Hz) plays that number, and
// a fraction beyond 32 bits is refused as out of range, as it is in a fine format.
TEST_F(OutputFormatWindowTest, InWholeHertzANumberWithAPointNeverFallsBackSilently) {
  struct Row {
    const char* f1;
    const char* f2;
    int32_t f1Played;
    int32_t f2Played;
    const char* refusal;  // "" when the start goes ahead
  };
  const Row rows[] = {
      {"1000.0", "3000", 1000, 3000, ""},
      {"1000", "3000.000", 1000, 3000, ""},
      {"99999999999.5", "3000", 0, 3000, "F1 is out of range"},
  };
  w_ = OpenWindow();
  ClickItem(w_, "grpFrequencyRange", 4);  // "Custom"
  ClickItem(w_, "grpSweepSpeed", 0);      // "Fast (smooth)"
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.f1) + " " + r.f2);
    Type("edtF1", QString::fromLatin1(r.f1));
    Type("edtF2", QString::fromLatin1(r.f2));
    answers_.clear();
    Button()->click();
    if (*r.refusal != '\0') {
      ASSERT_EQ(answers_.boxes().size(), 1U);
      EXPECT_EQ(answers_.boxes()[0].text.toStdString(), r.refusal);
      EXPECT_FALSE(g().run.running);
      continue;
    }
    ASSERT_TRUE(Playing());
    ASSERT_TRUE(Stopped());
    EXPECT_TRUE(answers_.boxes().empty());
    EXPECT_EQ(g().selection.f1, r.f1Played);
    EXPECT_EQ(g().selection.f2, r.f2Played);
  }
}

// The status line shows the format, beside the device while playing. Every speed plays in every
// format, into the ALSA file device here, and a format chosen during output restarts it in that
// format.
TEST_F(OutputFormatWindowTest, TheFormatIsShownBesideTheDeviceAndStartPlaysEveryFormat) {
  w_ = OpenWindow();
  auto playingIn = [&](const QString& caption) {
    const QString playing = Label("lblOutputDevice")->text();
    return playing.startsWith(QStringLiteral("Playing on the default output (")) &&
           playing.endsWith(QStringLiteral(") ") + QChar(0x00B7) + QStringLiteral(" ") + caption);
  };
  Choose({"OutputFormatRate96000", "OutputFormat_s24"});
  for (const int speed : {0, 8}) {  // "Fast (smooth)", looped; "No sweep", stepped
    SCOPED_TRACE(speed);
    ClickItem(w_, "grpSweepSpeed", speed);
    Choose({"OutputFormat_table"});
    Button()->click();
    ASSERT_TRUE(Playing());
    EXPECT_TRUE(g().run.running);
    EXPECT_TRUE(playingIn(QStringLiteral("96 kHz 24-bit")))
        << Label("lblOutputDevice")->text().toStdString();
    // Another format during output: the output goes on in it.
    Choose({"OutputFormat_precise"});
    ASSERT_TRUE(WaitFor(
        [&] { return g().run.running && playingIn(QStringLiteral("96 kHz 24-bit precise")); },
        5000))
        << Label("lblOutputDevice")->text().toStdString();
    Button()->click();
    ASSERT_TRUE(WaitFor([&] { return !g().run.running; }, 5000));
    EXPECT_EQ(Button()->text(), QStringLiteral("&Start   "));
    EXPECT_EQ(Label("lblOutputDevice")->text(), QStringLiteral("96 kHz 24-bit precise"));
  }

  Choose({"OutputFormatRate44100", "OutputFormat_s16", "OutputFormat_table"});
  Button()->click();
  ASSERT_TRUE(Playing());
  EXPECT_TRUE(playingIn(QStringLiteral("44.1 kHz 16-bit")))
      << Label("lblOutputDevice")->text().toStdString();
  Button()->click();
  ASSERT_TRUE(WaitFor([&] { return !g().run.running; }, 5000));
  EXPECT_TRUE(answers_.boxes().empty());
}

// The description (cues, loop, reproducing command) is written in every format, its command
// naming the format outside the default one.
TEST_F(OutputFormatWindowTest, SaveAsDescribesEveryFormat) {
  w_ = OpenWindow();
  Item("OptionsDescribe")->trigger();
  ASSERT_TRUE(w_->saveAs().describe());
  ClickItem(w_, "grpSweepSpeed", 2);  // "Slow": a cue a step when described
  struct Row {
    const char* rate;
    const char* encoding;
    bool namesFormat;
  };
  for (const Row r : {Row{"OutputFormatRate96000", "OutputFormat_s24", true},
                      Row{"OutputFormatRate44100", "OutputFormat_s16", false}}) {
    const bool described = r.namesFormat;
    SCOPED_TRACE(described);
    Choose({r.rate, r.encoding});
    const QString path =
        TempDir() + (described ? QStringLiteral("/d.wav") : QStringLiteral("/n.wav"));
    answers_.onFileDialog = [path](QFileDialog& dialog) {
      auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (edit != nullptr) edit->setText(path);
      QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
    };
    w_->FileSaveAsClick();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("cue "));
    EXPECT_TRUE(bytes.contains("ICMT"));
    EXPECT_EQ(bytes.contains("--rate 96000 --format s24"), r.namesFormat);
  }
  EXPECT_TRUE(answers_.boxes().empty());
}

// What sox reads of a file: rate, bits per sample, channels and encoding (soxi -r -b -c -e).
std::string Soxi(const QString& path) {
  QStringList answers;
  for (const char* option : {"-r", "-b", "-c", "-e"}) {
    QProcess soxi;
    soxi.start(QStringLiteral("soxi"), {QString::fromLatin1(option), path});
    if (!soxi.waitForFinished(10000) || soxi.exitCode() != 0) return "unreadable";
    answers << QString::fromUtf8(soxi.readAllStandardOutput()).trimmed();
  }
  return answers.join(QLatin1Char(' ')).toStdString();
}

// Needs the writer of the chosen format (the export path of the output format); the selection
// the window hands to Save As carries the format. The file is what the command line exports in
// that format.
TEST_F(OutputFormatWindowTest, SaveAsWritesTheChosenFormat) {
  struct Row {
    std::vector<const char*> items;
    QStringList options;  // of `tessimar export`
    const char* read;     // as soxi gives it
  };
  const Row rows[] = {
      {{"OutputFormatRate96000", "OutputFormat_s24"},
       {"--rate", "96000", "--format", "s24"},
       "96000 24 2 Signed Integer PCM"},
      {{"OutputFormatRate48000", "OutputFormat_f32"},
       {"--rate", "48000", "--format", "f32"},
       "48000 32 2 Floating Point PCM"},
      {{"OutputFormatRate192000", "OutputFormat_s16", "OutputFormat_precise"},
       {"--rate", "192000", "--oscillator", "precise"},
       "192000 16 2 Signed Integer PCM"},
  };
  w_ = OpenWindow();
  ClickItem(w_, "grpFrequencyRange", 0);  // Wide; the sweep speed stays "Fast (smooth)"
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].read);
    Choose(rows[i].items);
    const QString path = TempDir() + QStringLiteral("/format%1.wav").arg(i);
    answers_.onFileDialog = [path](QFileDialog& dialog) {
      auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (edit != nullptr) edit->setText(path);
      QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
    };
    w_->FileSaveAsClick();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(Soxi(path), rows[i].read);
    EXPECT_TRUE(file.readAll() == ExportWithCommandLine(QStringList{QStringLiteral("--range"),
                                                                    QStringLiteral("wide")} +
                                                        rows[i].options))
        << "differs from the command line's export";
  }
  EXPECT_TRUE(answers_.boxes().empty());
}

// Options > Calibration...: the stored voltage comes back, and with it the level texts' tooltips
// give each level in dBFS, dBu, dBV and volts; a new voltage is stored in the command line's
// words, one that is no voltage is refused in a box, and an empty one takes the units away.
TEST_F(OutputFormatWindowTest, CalibrationShowsTheLevelsInVoltsAndIsKept) {
  StoreSettings({{QStringLiteral("Calibration"), QStringLiteral("1.228V")}});
  w_ = OpenWindow();
  EXPECT_EQ(Label("lblLeftLevel")->text(), QStringLiteral("-20"));
  EXPECT_EQ(Label("lblLeftLevel")->toolTip(),
            QStringLiteral("-20.00 dBFS = -16.00 dBu = -18.22 dBV = 0.1228 V"));
  EXPECT_EQ(Bar("tkbRightLevel")->toolTip(), Label("lblLeftLevel")->toolTip());

  QString answer;
  answers_.onOtherModal = [&answer](QWidget& modal) {
    auto* dialog = qobject_cast<QInputDialog*>(&modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), QStringLiteral("CalibrationDialog"));
    dialog->setTextValue(answer);
    dialog->accept();
  };
  answer = QStringLiteral("1000mV");
  Item("OptionsCalibration")->trigger();
  EXPECT_EQ(StoredSettings()[QStringLiteral("Calibration")], QStringLiteral("1V"));
  EXPECT_EQ(Label("lblLeftLevel")->toolTip(),
            QStringLiteral("-20.00 dBFS = -17.79 dBu = -20.00 dBV = 0.1 V"));
  Bar("tkbLeftLevel")->setValue(6);
  EXPECT_EQ(Label("lblLeftLevel")->toolTip(),
            QStringLiteral("-6.00 dBFS = -3.79 dBu = -6.00 dBV = 0.5012 V"));

  answer = QStringLiteral("loud");
  Item("OptionsCalibration")->trigger();
  ASSERT_EQ(answers_.boxes().size(), 1U);
  EXPECT_TRUE(answers_.boxes().front().text.contains(QStringLiteral("is not a voltage")));
  EXPECT_EQ(StoredSettings()[QStringLiteral("Calibration")], QStringLiteral("1V"));

  answer = QString();
  Item("OptionsCalibration")->trigger();
  EXPECT_EQ(StoredSettings()[QStringLiteral("Calibration")], QString());
  EXPECT_EQ(Label("lblLeftLevel")->toolTip(), QString());
}

// The levels of a saved file as numpy measures them (measure_levels.py): per channel, the AES RMS
// level and the sample peak in dB of full scale; empty when the script fails.
std::vector<std::pair<double, double>> MeasuredLevels(const QString& path) {
  QProcess python;
  python.start(QStringLiteral(NUMPY_PYTHON), {QStringLiteral(MEASURE_LEVELS), path});
  if (!python.waitForFinished(60000) || python.exitCode() != 0) {
    ADD_FAILURE() << "measure_levels.py: " << python.readAllStandardError().toStdString();
    return {};
  }
  std::vector<std::pair<double, double>> levels;
  for (const QString& line :
       QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
    const QStringList numbers = line.split(' ');
    levels.emplace_back(numbers.value(0).toDouble(), numbers.value(1).toDouble());
  }
  return levels;
}

// Options > Levels > Enter levels... answered with text; the boxes it showed.
std::vector<std::string> EnterLevel(Window& w, ModalAnswerer& answers, const QString& text) {
  answers.clear();
  answers.onOtherModal = [&text](QWidget& modal) {
    auto* dialog = qobject_cast<QInputDialog*>(&modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), QStringLiteral("EnterLevelDialog"));
    dialog->setTextValue(text);
    dialog->accept();
  };
  w.Child<QAction>("OptionsEnterLevels")->trigger();
  answers.onOtherModal = nullptr;
  std::vector<std::string> shown;
  for (const auto& box : answers.boxes()) shown.push_back(box.text.toStdString());
  return shown;
}

// RMS (a full-scale sine being 0 dBFS RMS) or peak, at levels typed in 0.01 dB steps in formats
// other than the default: the saved file measures the level in numpy within 0.01 dB, on both
// channels, and is the bytes `tessimar export` writes with the same options.
TEST_F(OutputFormatWindowTest, RmsAndHundredthsAreTheLevelsTheSavedFileMeasures) {
  const auto q = [](const char* text) { return QString::fromLatin1(text); };
  struct Row {
    std::vector<const char*> formatItems;
    QStringList formatWords;
    const char* signal;
    bool rms;
    const char* typed;  // Enter levels...
    double db;          // the RMS or peak numpy finds
  };
  const Row rows[] = {
      {{"OutputFormatRate96000", "OutputFormat_s24"},
       {q("--rate"), q("96000"), q("--format"), q("s24"), q("--oscillator"), q("table"),
        q("--dither"), q("none")},
       "band-pink",
       true,
       "14.37",
       -14.37},
      {{"OutputFormatRate48000", "OutputFormat_f32", "OutputFormat_precise"},
       {q("--rate"), q("48000"), q("--format"), q("f32"), q("--oscillator"), q("precise"),
        q("--dither"), q("none")},
       "tones",
       true,
       "-6.01dBFS",
       -6.01},
      {{"OutputFormatRate44100", "OutputFormat_s24", "OutputFormat_table"},
       {q("--rate"), q("44100"), q("--format"), q("s24"), q("--oscillator"), q("table"),
        q("--dither"), q("none")},
       "multitone",
       true,
       "20.05",
       -20.05},
      {{"OutputFormatRate44100", "OutputFormat_s24", "OutputFormat_table"},
       {q("--rate"), q("44100"), q("--format"), q("s24"), q("--oscillator"), q("table"),
        q("--dither"), q("none")},
       "multitone",
       false,
       "3.21",
       -3.21},
  };
  w_ = OpenWindow();
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.signal) + " " + r.typed);
    Choose(r.formatItems);
    Item(r.rms ? "LevelIsRms" : "LevelIsPeak")->trigger();
    ASSERT_EQ(g().selection.levelRms, r.rms);
    Item((std::string("TestSignal_") + r.signal).c_str())->trigger();
    ASSERT_TRUE(EnterLevel(w_, answers_, QString::fromLatin1(r.typed)).empty());
    EXPECT_EQ(Bar("tkbLeftLevel")->value(), static_cast<int>(std::lround(-r.db * 100)));
    EXPECT_EQ(Bar("tkbRightLevel")->value(), Bar("tkbLeftLevel")->value());  // locked
    const QString path = TempDir() + QStringLiteral("/level-%1.wav").arg(++n);
    answers_.onFileDialog = [path](QFileDialog& dialog) {
      auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (edit != nullptr) edit->setText(path);
      QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
    };
    ASSERT_TRUE(w_->saveAs().Run(g(), w_->ReadStartInputs(), w_.form.get()));
    const std::vector<std::pair<double, double>> levels = MeasuredLevels(path);
    ASSERT_EQ(levels.size(), 2U);
    for (const auto& [rmsDb, peakDb] : levels) {
      EXPECT_NEAR(r.rms ? rmsDb : peakDb, r.db, 0.01);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList words = {q("--signal"), q(r.signal), q("--left-level"),
                         QString::number(-r.db, 'f', 2)};
    if (r.rms) words << q("--level-is") << q("rms");
    EXPECT_TRUE(file.readAll() == ExportWithCommandLine(words + r.formatWords))
        << (words + r.formatWords).join(' ').toStdString();
  }
  EXPECT_TRUE(answers_.boxes().empty());
}

// The texts in the unit chosen after a calibration, levels typed in dBu, dBV and volts, the
// default format's look and whole-dB steps kept (a typed level must land on whole dB there), and
// what the command line refuses (RMS of a swept square, a noise whose peak would clip) refused at
// Start in its words.
TEST_F(OutputFormatWindowTest, LevelsAreShownAndTypedInTheChosenUnit) {
  w_ = OpenWindow();
  // No calibration: dBFS only, the default format's texts as always.
  for (const char* unit : {"LevelUnit_dBu", "LevelUnit_dBV", "LevelUnit_V"}) {
    EXPECT_FALSE(Item(unit)->isEnabled()) << unit;
  }
  EXPECT_TRUE(Item("LevelUnit_dBFS")->isChecked());
  EXPECT_TRUE(Item("LevelIsPeak")->isChecked());
  EXPECT_EQ(Label("LabelOutputdB")->text(), QStringLiteral(" dB "));
  EXPECT_EQ(w_.Child<QGroupBox>("GroupBox1")->title(), QStringLiteral(" Output Level "));
  EXPECT_EQ(Label("lblLeftLevel")->text(), QStringLiteral("-20"));
  const QRect wholePlace = Label("lblLeftLevel")->geometry();
  EXPECT_EQ(EnterLevel(w_, answers_, QStringLiteral("-10dBu")),
            std::vector<std::string>{
                "\"-10dBu\" needs a calibration to be a level: dBu, dBV and volts are reckoned "
                "from the RMS voltage the output measures for a full-scale sine (Options > "
                "Calibration...)"});
  EXPECT_EQ(Bar("tkbLeftLevel")->value(), 20);

  w_->close();
  w_.form.reset();
  StoreSettings({{QStringLiteral("Calibration"), QStringLiteral("1.228V")},
                 {QStringLiteral("LevelUnit"), QStringLiteral("dBu")}});
  w_ = OpenWindow();
  EXPECT_TRUE(Item("LevelUnit_dBu")->isChecked());
  EXPECT_EQ(Label("LabelOutputdB")->text(), QStringLiteral(" dBu "));
  EXPECT_EQ(Label("lblLeftLevel")->text(), QStringLiteral("-16.00"));  // -20 dBFS at 1.228 V
  // Whole dB in the default format: -10 dBu is -14.00 dBFS; -10.5 dBu is refused.
  EXPECT_TRUE(EnterLevel(w_, answers_, QStringLiteral("-10dBu")).empty());
  EXPECT_EQ(Bar("tkbLeftLevel")->value(), 14);
  EXPECT_EQ(Label("lblLeftLevel")->text(), QStringLiteral("-10.00"));
  EXPECT_EQ(EnterLevel(w_, answers_, QStringLiteral("-10.5dBu")),
            std::vector<std::string>{"14.5 dB: 0.01 dB steps need another output format than "
                                     "44.1 kHz 16-bit (whole dB there)"});
  EXPECT_EQ(EnterLevel(w_, answers_, QStringLiteral("20.5")),
            std::vector<std::string>{
                "\"20.5\" is not a level of 0 to 41 dB below full scale (whole dB)"});
  EXPECT_EQ(Bar("tkbLeftLevel")->value(), 14);

  // 0.01 dB steps elsewhere: volts and dBV land on the nearest hundredth.
  Choose({"OutputFormatRate96000", "OutputFormat_s24"});
  Item("LevelUnit_V")->trigger();
  EXPECT_EQ(StoredSettings()[QStringLiteral("LevelUnit")], QStringLiteral("V"));
  EXPECT_EQ(Label("LabelOutputdB")->text(), QStringLiteral(" V "));
  EXPECT_TRUE(EnterLevel(w_, answers_, QStringLiteral("0.25V")).empty());
  EXPECT_EQ(Bar("tkbLeftLevel")->value(), 1383);  // 20 log10(0.25 / 1.228) = -13.826
  EXPECT_EQ(Label("lblLeftLevel")->text(), QStringLiteral("0.2499"));  // -13.83 dBFS
  EXPECT_GE(Label("lblLeftLevel")->width(), Label("lblLeftLevel")->sizeHint().width());
  Item("LevelUnit_dBV")->trigger();
  EXPECT_TRUE(EnterLevel(w_, answers_, QStringLiteral("-7dBV")).empty());
  EXPECT_EQ(Bar("tkbLeftLevel")->value(), 878);  // -7 - 20 log10(1.228) = -8.784
  EXPECT_EQ(Label("lblLeftLevel")->text(), QStringLiteral("-7.00"));
  Item("LevelUnit_dBFS")->trigger();
  EXPECT_EQ(Label("lblLeftLevel")->text(), QStringLiteral("-8.78"));

  // RMS: kept, named in the box's title; what the command line refuses is refused at Start.
  Item("LevelIsRms")->trigger();
  EXPECT_EQ(StoredSettings()[QStringLiteral("LevelIs")], QStringLiteral("rms"));
  auto* box = w_.Child<QGroupBox>("GroupBox1");
  EXPECT_EQ(box->title(), QStringLiteral(" Output Level RMS "));
  EXPECT_LT(box->fontMetrics().horizontalAdvance(box->title()) + 12, box->width()) << "title cut";
  struct Refused {
    const char* signal;  // nullptr: "Slow" with a square
    const char* level;
    QStringList words;  // of the same export
  };
  const auto q = [](const char* text) { return QString::fromLatin1(text); };
  for (const Refused& r :
       {Refused{nullptr,
                "8.78",
                {q("--speed"), q("slow"), q("--waveform"), q("square"), q("--level-is"), q("rms"),
                 q("--rate"), q("96000"), q("--format"), q("s24")}},
        Refused{"band-pink",
                "0",
                {q("--signal"), q("band-pink"), q("--level-is"), q("rms"), q("--left-level"),
                 q("0"), q("--rate"), q("96000"), q("--format"), q("s24")}}}) {
    SCOPED_TRACE(r.words.join(' ').toStdString());
    if (r.signal == nullptr) {
      ClickItem(w_, "grpSweepSpeed", 2);
      ClickItem(w_, "RadioGroupWaveform", static_cast<int>(Waveform::kSquare));
    } else {
      ClickItem(w_, "RadioGroupWaveform", static_cast<int>(Waveform::kSine));
      Item((std::string("TestSignal_") + r.signal).c_str())->trigger();
    }
    ASSERT_TRUE(EnterLevel(w_, answers_, QString::fromLatin1(r.level)).empty());
    answers_.clear();
    Button()->click();
    // A signal slow to make has its level checked on the thread that makes it: the refusal
    // comes once that check is done.
    ASSERT_TRUE(WaitFor([&] { return !answers_.boxes().empty(); }, 20000));
    EXPECT_FALSE(g().run.running);
    ASSERT_EQ(answers_.boxes().size(), 1U);
    const QString shown = answers_.boxes()[0].text;
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_NE(ExportRefusal(r.words).indexOf(shown), -1) << shown.toStdString();
  }

  // Back in the default format with peak levels: its look and places as before.
  Item("LevelIsPeak")->trigger();
  Choose({"OutputFormatRate44100", "OutputFormat_s16"});
  EXPECT_EQ(Label("LabelOutputdB")->text(), QStringLiteral(" dB "));
  EXPECT_EQ(Label("lblLeftLevel")->geometry(), wholePlace);
  EXPECT_EQ(Bar("tkbLeftLevel")->maximum(), 41);
}

}  // namespace
}  // namespace tessimar::test
