// SPDX-License-Identifier: GPL-3.0-or-later
// The main settings on the real per-user store: each case gets a fresh folder as the QSettings
// user path (the same thing XDG_CONFIG_HOME selects), so the files under test are real
// Quillmoor/Tessimar.conf files, read back both through the store and as plain text.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "TestHome.h"
#include "app/RadioGroup.h"
#include "app/SettingsStore.h"
#include "synth/FrequencyRange.h"

namespace tessimar::app {
namespace {

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    root_ = test::ConfigHome() + QStringLiteral("/store-case-%1").arg(++serial);
    ASSERT_TRUE(QDir().mkpath(root_));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root_);
  }
  void TearDown() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, test::ConfigHome());
  }

  QString ConfPath() const { return root_ + QStringLiteral("/Quillmoor/Tessimar.conf"); }

  // Writes the file as another program (or an older version) might have left it.
  void WriteRawFile(const std::string& body) {
    ASSERT_TRUE(QDir().mkpath(root_ + QStringLiteral("/Quillmoor")));
    std::ofstream out(ConfPath().toStdString(), std::ios::binary | std::ios::trunc);
    out << "[General]\n" << body;
    ASSERT_TRUE(out.good());
  }

  // name -> text of every "name=text" line of the file, as a plain reader sees it.
  std::map<std::string, std::string> FileValues() const {
    std::map<std::string, std::string> values;
    std::ifstream in(ConfPath().toStdString());
    std::string line;
    while (std::getline(in, line)) {
      const auto eq = line.find('=');
      if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
  }

  QString root_;
};

SavedSettings Distinct() {
  SavedSettings v;
  v.frequencyRange = 3;
  v.sweepMode = 0;
  v.sweepSpeed = 7;
  v.channels = 2;
  v.sweepSeconds = 9999;  // saved while the spin edit still held an unchecked text
  v.octaveMarker = true;
  v.leftOn = false;
  v.rightOn = true;
  v.declick = false;
  v.trigger = true;
  v.leftLevel = 41;
  v.rightLevel = 0;
  v.rangeIndex = 3;
  v.f1 = 50;
  v.f2 = 1000;
  v.waveform = 1;
  v.lockFrequencies = false;
  v.leftFrequencyBar = 90;
  v.rightFrequencyBar = -1;
  return v;
}

TEST_F(SettingsStoreTest, FirstRunGivesTheDefaultsAndCreatesNothing) {
  const SettingsStore store;
  const std::pair<Setting, int32_t> expected[] = {
      {Setting::UserF1, 200},          {Setting::UserF2, 4000},
      {Setting::FrequencyRange, 2},    {Setting::SweepMode, 1},
      {Setting::Channels, 0},          {Setting::SweepSeconds, 45},
      {Setting::OctaveMarker, 0},      {Setting::LeftOn, 1},
      {Setting::RightOn, 1},           {Setting::LeftLevel, 20},
      {Setting::RightLevel, 20},       {Setting::Declick, 1},
      {Setting::RHStriggerOP, 0},      {Setting::SweepSpeed, 0},
      {Setting::Waveform, 0},          {Setting::LockFrequencies, 1},
      {Setting::LeftFrequencyBar, -1}, {Setting::RightFrequencyBar, -1},
  };
  for (const auto& [s, value] : expected) {
    EXPECT_EQ(store.ReadInt(s), value) << SettingsStore::Name(s).toStdString();
    EXPECT_EQ(SettingsStore::Default(s), value) << SettingsStore::Name(s).toStdString();
  }
  EXPECT_FALSE(store.ReadBool(Setting::OctaveMarker));
  EXPECT_TRUE(store.ReadBool(Setting::Declick));
  EXPECT_EQ(QFileInfo(store.Location()).absoluteFilePath(),
            QFileInfo(ConfPath()).absoluteFilePath());
  EXPECT_FALSE(QFileInfo::exists(root_ + QStringLiteral("/Quillmoor")))
      << "reading must not create the store";
}

TEST_F(SettingsStoreTest, CreationReadsThirteenValuesCustomPairFirstSweepSpeedApart) {
  QStringList names;
  for (Setting s : kCreateReadOrder) names << SettingsStore::Name(s);
  EXPECT_EQ(
      names.join(u' '),
      QStringLiteral("UserF1 UserF2 FrequencyRange SweepMode Channels SweepSeconds "
                     "OctaveMarker LeftOn RightOn LeftLevel RightLevel Declick RHStriggerOP"));
}

TEST_F(SettingsStoreTest, FirstSaveStoresSixteenValuesAsTextAndNoCustomPair) {
  const SettingsStore store;
  ASSERT_EQ(store.Save(Distinct()), QString());
  const auto file = FileValues();
  const std::map<std::string, std::string> expected = {
      {"FrequencyRange", "3"},
      {"SweepMode", "0"},
      {"SweepSpeed", "7"},
      {"Channels", "2"},
      {"SweepSeconds", "9999"},
      {"OctaveMarker", "1"},
      {"LeftOn", "0"},
      {"RightOn", "1"},
      {"Declick", "0"},
      {"RHStriggerOP", "1"},
      {"LeftLevel", "41"},
      {"RightLevel", "0"},
      {"Waveform", "1"},
      {"LockFrequencies", "0"},
      {"LeftFrequencyBar", "90"},
      {"RightFrequencyBar", "-1"},
  };
  EXPECT_EQ(file, expected);
}

// The finer levels go beside the whole ones, and only when given; they are read as the others.
TEST_F(SettingsStoreTest, LevelTenthsAreWrittenBesideTheWholeLevelsWhenGiven) {
  const SettingsStore store;
  SavedSettings v = Distinct();
  v.leftLevelTenths = 1005;
  v.rightLevelTenths = 0;
  ASSERT_EQ(store.Save(v), QString());
  const auto file = FileValues();
  EXPECT_EQ(file.at("LeftLevel"), "41");
  EXPECT_EQ(file.at("LeftLevelTenths"), "1005");
  EXPECT_EQ(file.at("RightLevelTenths"), "0");
  EXPECT_EQ(file.size(), 18U);
  EXPECT_EQ(store.ReadNumber(SettingsStore::LeftLevelTenthsKey(), -1), 1005);
  EXPECT_EQ(store.ReadNumber(SettingsStore::RightLevelTenthsKey(), -1), 0);
  EXPECT_EQ(store.ReadNumber(QStringLiteral("NoSuchKey"), -7), -7);
  ASSERT_EQ(store.SaveText(SettingsStore::LeftLevelTenthsKey(), QStringLiteral("20.5")), QString());
  EXPECT_EQ(store.ReadNumber(SettingsStore::LeftLevelTenthsKey(), -1), -1);  // not an integer
}

TEST_F(SettingsStoreTest, EveryValueRoundTrips) {
  const SettingsStore store;
  SavedSettings v = Distinct();
  v.rangeIndex = ItemOfFrequencyRange(FrequencyRange::kCustom);
  v.frequencyRange = 4;
  v.f1 = 17;
  v.f2 = -3;  // stored without checks, as the fields hold it
  ASSERT_EQ(store.Save(v), QString());

  const SettingsStore reader;  // a second object: nothing is cached in the store itself
  EXPECT_EQ(reader.ReadInt(Setting::UserF1), 17);
  EXPECT_EQ(reader.ReadInt(Setting::UserF2), -3);
  EXPECT_EQ(reader.ReadInt(Setting::FrequencyRange), 4);
  EXPECT_EQ(reader.ReadInt(Setting::SweepMode), 0);
  EXPECT_EQ(reader.ReadInt(Setting::Channels), 2);
  EXPECT_EQ(reader.ReadInt(Setting::SweepSeconds), 9999);
  EXPECT_TRUE(reader.ReadBool(Setting::OctaveMarker));
  EXPECT_FALSE(reader.ReadBool(Setting::LeftOn));
  EXPECT_TRUE(reader.ReadBool(Setting::RightOn));
  EXPECT_EQ(reader.ReadInt(Setting::LeftLevel), 41);
  EXPECT_EQ(reader.ReadInt(Setting::RightLevel), 0);
  EXPECT_FALSE(reader.ReadBool(Setting::Declick));
  EXPECT_TRUE(reader.ReadBool(Setting::RHStriggerOP));
  EXPECT_EQ(reader.ReadInt(Setting::SweepSpeed), 7);
  EXPECT_EQ(reader.ReadInt(Setting::Waveform), 1);
  EXPECT_FALSE(reader.ReadBool(Setting::LockFrequencies));
  EXPECT_EQ(reader.ReadInt(Setting::LeftFrequencyBar), 90);
  EXPECT_EQ(reader.ReadInt(Setting::RightFrequencyBar), -1);
  EXPECT_EQ(FileValues().at("UserF2"), "-3");

  // The opposite of every boolean and a second set of numbers, so no value is right by chance.
  SavedSettings w;
  w.frequencyRange = -1;
  w.sweepMode = 1;
  w.sweepSpeed = 0;
  w.channels = 3;
  w.sweepSeconds = 5;
  w.octaveMarker = false;
  w.leftOn = true;
  w.rightOn = false;
  w.declick = true;
  w.trigger = false;
  w.leftLevel = 7;
  w.rightLevel = 13;
  w.rangeIndex = 1;
  w.waveform = 0;
  w.lockFrequencies = true;
  w.leftFrequencyBar = 1;
  w.rightFrequencyBar = 180;
  ASSERT_EQ(store.Save(w), QString());
  EXPECT_EQ(reader.ReadInt(Setting::Waveform), 0);
  EXPECT_TRUE(reader.ReadBool(Setting::LockFrequencies));
  EXPECT_EQ(reader.ReadInt(Setting::LeftFrequencyBar), 1);
  EXPECT_EQ(reader.ReadInt(Setting::RightFrequencyBar), 180);
  EXPECT_EQ(reader.ReadInt(Setting::FrequencyRange), -1);
  EXPECT_EQ(FileValues().at("FrequencyRange"), "-1");
  EXPECT_EQ(reader.ReadInt(Setting::SweepMode), 1);
  EXPECT_EQ(reader.ReadInt(Setting::SweepSpeed), 0);
  EXPECT_EQ(reader.ReadInt(Setting::Channels), 3);
  EXPECT_EQ(reader.ReadInt(Setting::SweepSeconds), 5);
  EXPECT_FALSE(reader.ReadBool(Setting::OctaveMarker));
  EXPECT_TRUE(reader.ReadBool(Setting::LeftOn));
  EXPECT_FALSE(reader.ReadBool(Setting::RightOn));
  EXPECT_TRUE(reader.ReadBool(Setting::Declick));
  EXPECT_FALSE(reader.ReadBool(Setting::RHStriggerOP));
  EXPECT_EQ(reader.ReadInt(Setting::LeftLevel), 7);
  EXPECT_EQ(reader.ReadInt(Setting::RightLevel), 13);
  // Not "Custom" this time: the custom pair of the first save stays.
  EXPECT_EQ(reader.ReadInt(Setting::UserF1), 17);
  EXPECT_EQ(reader.ReadInt(Setting::UserF2), -3);
}

TEST_F(SettingsStoreTest, StoredSweepSpeedOfTwelveAndMinusOneComeBackAndTheGroupClampsThem) {
  const QStringList speeds = {"Fast (smooth)", "Fast (stepped)", "Slow",    "Slow - loop", "Manual",
                              "White noise",   "Pink noise",     "Impulse", "No sweep"};
  for (const auto& [stored, text, selected] : {std::tuple{12, "12", 8}, std::tuple{-1, "-1", -1}}) {
    SavedSettings v = Distinct();
    v.sweepSpeed = stored;
    ASSERT_EQ(SettingsStore().Save(v), QString());
    EXPECT_EQ(FileValues().at("SweepSpeed"), text);
    const int read = SettingsStore().ReadInt(Setting::SweepSpeed);
    EXPECT_EQ(read, stored);

    RadioGroup group(QStringLiteral(" Sweep Speed "));
    group.SetItems(speeds);
    int handlerRuns = 0;
    QObject::connect(&group, &RadioGroup::itemIndexChanged, [&handlerRuns] { ++handlerRuns; });
    group.SetItemIndex(read);
    EXPECT_EQ(group.ItemIndex(), selected);
    EXPECT_EQ(handlerRuns, selected == -1 ? 0 : 1) << "the handler runs only when the index moves";
  }
}

TEST_F(SettingsStoreTest, UnusableTextGivesTheDefault) {
  struct Case {
    const char* line;  // as it stands in the file
    int32_t userF1;    // default 200
    bool leftOn;       // default true; the same text stored as LeftOn
  };
  const Case cases[] = {
      {"abc", 200, true},
      {"\" 7\"", 7, true},  // a stored text with a leading blank
      {" 7", 7, true},      // blanks around an unquoted value
      {"", 200, true},      // empty
      {"\"\"", 200, true},
      {"-1", -1, true},  // any non-zero integer is true
      {"+12", 12, true},
      {"0", 0, false},
      {"\"7 \"", 200, true},  // trailing blank: not an integer
      {"7x", 200, true},
      {"0x10", 200, true},
      {"1.5", 200, true},
      {"-", 200, true},
      {"2147483647", 2147483647, true},
      {"-2147483648", -2147483647 - 1, true},
      {"2147483648", 200, true},                           // outside 32 bits
      {"1, 2", 200, true},                                 // a list, not a text
      {"@Variant(\\0\\0\\0\\x2\\0\\0\\0\\a)", 200, true},  // an integer-typed value, not text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A folder per case: QSettings takes a file of unchanged size and time stamp for the one it
    // read before, and these files are written within the same millisecond.
    root_ += QStringLiteral("/next");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root_);
    WriteRawFile(std::string("UserF1=") + c.line + "\nLeftOn=" + c.line + "\n");
    const SettingsStore store;
    EXPECT_EQ(store.ReadInt(Setting::UserF1), c.userF1);
    EXPECT_EQ(store.ReadBool(Setting::LeftOn), c.leftOn);
    EXPECT_EQ(store.ReadInt(Setting::UserF2), 4000) << "a missing value gives its default";
  }
}

TEST_F(SettingsStoreTest, ValuesOfOtherSectionsOrNamesAreNotRead) {
  WriteRawFile("userf1=5\n[Other]\nUserF1=6\n");
  EXPECT_EQ(SettingsStore().ReadInt(Setting::UserF1), 200);
}

TEST_F(SettingsStoreTest, FolderThatCannotBeMadeIsReportedAsTheKey) {
  // The user path is a regular file, so "Quillmoor" cannot be made under it, even by root.
  const QString blocker = root_ + QStringLiteral("/not-a-folder");
  {
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker);
  const SettingsStore store;
  EXPECT_EQ(store.Save(Distinct()),
            QStringLiteral("Failed to create key \\Software\\Quillmoor\\Tessimar"));
  EXPECT_EQ(store.ReadInt(Setting::LeftLevel), 20);
}

TEST_F(SettingsStoreTest, ValueThatCannotBeWrittenIsReportedByName) {
  // A folder where the file should be: the folder exists, but no file can replace it.
  ASSERT_TRUE(QDir().mkpath(ConfPath()));
  const SettingsStore store;
  EXPECT_EQ(store.Save(Distinct()), QStringLiteral("Failed to set data for 'FrequencyRange'"));
  EXPECT_TRUE(QFileInfo(ConfPath()).isDir());
  EXPECT_EQ(store.ReadInt(Setting::FrequencyRange), 2) << "an unreadable store gives defaults";
}

TEST_F(SettingsStoreTest, CustomPairIsWrittenOnlyUnderCustom) {
  WriteRawFile("UserF1=321\nUserF2=654\n");
  SavedSettings v = Distinct();
  v.rangeIndex = 2;
  v.f1 = 300;
  v.f2 = 3000;
  ASSERT_EQ(SettingsStore().Save(v), QString());
  EXPECT_EQ(FileValues().at("UserF1"), "321");
  EXPECT_EQ(FileValues().at("UserF2"), "654");

  v.rangeIndex = ItemOfFrequencyRange(FrequencyRange::kCustom);
  v.f1 = 150;  // what an unparsable F1 becomes at start
  v.f2 = 300;
  ASSERT_EQ(SettingsStore().Save(v), QString());
  EXPECT_EQ(FileValues().at("UserF1"), "150");
  EXPECT_EQ(FileValues().at("UserF2"), "300");
}

}  // namespace
}  // namespace tessimar::app
