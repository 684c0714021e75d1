// The window's "Test signal" menu and the two added waveforms: what the choice plays and shows,
// how a sweep speed ends it, its key in the settings file (old files keep today's behaviour),
// and Save As of a test signal compared with `tessimar export --signal`.
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "app/RadioGroup.h"
#include "app/TestSignalMenu.h"
#include "synth/SpeedMode.h"

namespace tessimar::test {
namespace {

class TestSignalWindowTest : public WindowTest {
 protected:
  const Generator& g() const { return w_->generator(); }
  QAction* Item(const char* name) const { return w_.Child<QAction>(name); }
  QLabel* Label(const char* name) const { return w_.Child<QLabel>(name); }
  QLineEdit* Edit(const char* name) const { return w_.Child<QLineEdit>(name); }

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
};

TEST_F(TestSignalWindowTest, MenuPlaysInPlaceOfTheSweepSpeedUntilOneIsChosen) {
  w_ = OpenWindow();
  ClickItem(w_, "grpSweepSpeed", 2);  // "Slow"
  ASSERT_EQ(g().selection.speedMode, kSlow);
  EXPECT_TRUE(Item("TestSignalSweep")->isChecked());

  struct Row {
    const char* item;
    uint8_t code;
    const char* now;
  };
  for (const Row r : {Row{"TestSignal_smpte", kSmpte, "smpte intermodulation (60 hz + 7 khz, 4:1)"},
                      Row{"TestSignal_din", kDin, "din intermodulation (250 hz + 8 khz, 4:1)"},
                      Row{"TestSignal_ccif", kCcif, "ccif twin tone (19 khz + 20 khz)"},
                      Row{"TestSignal_multitone", kMultitone, "multitone (31 tones, 1/3 octave)"},
                      Row{"TestSignal_bursts", kToneBursts, "tone bursts (20 .. 63 hz)"}}) {
    SCOPED_TRACE(r.item);
    Item(r.item)->trigger();
    EXPECT_TRUE(Item(r.item)->isChecked());
    EXPECT_EQ(g().selection.speedMode, r.code);
    EXPECT_EQ(Label("lblFnow")->text(), QString::fromLatin1(r.now));
    // The test signals take no F1 or F2 and no slow-sweep options.
    EXPECT_FALSE(Edit("edtF1")->isVisible());
    EXPECT_FALSE(Edit("edtF2")->isVisible());
    EXPECT_FALSE(w_.Child<QWidget>("spnDuration")->isEnabled());
    EXPECT_EQ(w_.Child<app::RadioGroup>("grpSweepSpeed")->ItemIndex(), 2);  // left as it was
  }
  // The menu's first item gives the sweep speed back.
  Item("TestSignalSweep")->trigger();
  EXPECT_EQ(g().selection.speedMode, kSlow);
  EXPECT_TRUE(Edit("edtF1")->isVisible());
  EXPECT_EQ(Label("lblFnow")->text(), QStringLiteral("slow"));

  // Choosing a sweep speed in the group ends a test signal.
  Item("TestSignal_ccif")->trigger();
  ClickItem(w_, "grpSweepSpeed", 5);  // "White noise"
  EXPECT_EQ(g().selection.speedMode, kWhiteNoise);
  EXPECT_TRUE(Item("TestSignalSweep")->isChecked());
}

TEST_F(TestSignalWindowTest, ChoiceIsKeptInItsOwnKey) {
  struct Case {
    const char* stored;  // nullptr: no key, as every file written before the menu
    uint8_t mode;
    const char* checked;
  };
  for (const Case c :
       {Case{nullptr, kSlowLoop, "TestSignalSweep"}, Case{"", kSlowLoop, "TestSignalSweep"},
        Case{"slow", kSlowLoop, "TestSignalSweep"},  // a sweep speed: not a signal
        Case{"noise", kSlowLoop, "TestSignalSweep"},
        Case{"multitone", kMultitone, "TestSignal_multitone"},
        Case{"din", kDin, "TestSignal_din"}}) {
    SCOPED_TRACE(c.stored == nullptr ? "(none)" : c.stored);
    std::map<QString, QString> values = {{QStringLiteral("SweepSpeed"), QStringLiteral("3")}};
    if (c.stored != nullptr) values[app::TestSignalMenu::Key()] = QString::fromLatin1(c.stored);
    StoreSettings(values);
    w_ = OpenWindow();
    EXPECT_EQ(g().selection.speedMode, c.mode);
    EXPECT_TRUE(Item(c.checked)->isChecked());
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
  ClickItem(w_, "RadioGroupWaveform", kSawtoothItem);
  EXPECT_EQ(g().selection.waveform, kSawtoothItem);
  EXPECT_TRUE(SaveAs(QStringLiteral("sawtooth.wav")) ==
              ExportWithCommandLine({QStringLiteral("--range"), QStringLiteral("wide"),
                                     QStringLiteral("--waveform"), QStringLiteral("sawtooth")}));
  ClickItem(w_, "RadioGroupWaveform", kTriangleItem);
  EXPECT_TRUE(SaveAs(QStringLiteral("triangle.wav")) ==
              ExportWithCommandLine({QStringLiteral("--range"), QStringLiteral("wide"),
                                     QStringLiteral("--waveform"), QStringLiteral("triangle")}));
}

}  // namespace
}  // namespace tessimar::test
