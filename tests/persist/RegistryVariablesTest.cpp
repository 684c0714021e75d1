// SPDX-License-Identifier: GPL-3.0-or-later
// Registry-backed variables on the real per-user store (QSettings files under this process's
// private HOME): load at construction, save at destruction, the 32-bit integer form, and every
// way a stored value can be unusable.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "PerTestCompany.h"
#include "TestHome.h"
#include "persist/RegistryVariables.h"

namespace tessimar {
namespace {

// Each test gets a company of its own, so no two tests share a file.
class RegistryVariablesTest : public test::PerTestCompany {
 protected:
  // QSettings objects in one process that name the same file share its contents, so the object
  // returned here also sees a value that another one has set but not yet written to disk. The
  // pointer is needed because a QSettings can be neither copied nor moved.
  std::unique_ptr<QSettings> Store() const {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, company_,
                                       ExecutableBaseName());
  }
  // Spells out where QSettings keeps a native user-scope file on Unix, so that tests can look at
  // the disk itself and not at what QSettings holds in memory.
  QString FilePath() const {
    return test::ConfigHome() + QLatin1Char('/') + company_ + QLatin1Char('/') +
           ExecutableBaseName() + QStringLiteral(".conf");
  }
  // A file that is missing or cannot be opened reads as empty text, so a search for an expected
  // line then fails instead of crashing.
  QByteArray FileText() const {
    QFile f(FilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

TEST_F(RegistryVariablesTest, KeyIsCompanyAndExecutableBaseName) {
  TRegistryInteger v(QStringLiteral("X"), 1);
  // This is the file name of the test binary itself, so renaming the build target means changing
  // it here and in the key path below.
  EXPECT_EQ(ExecutableBaseName(), QStringLiteral("persist_tests"));
  EXPECT_EQ(v.KeyPath,
            QStringLiteral("\\Software\\") + company_ + QStringLiteral("\\persist_tests"));
  EXPECT_EQ(v.ValueName, QStringLiteral("X"));
  EXPECT_EQ(v.RootKey, QSettings::UserScope);
}

TEST_F(RegistryVariablesTest, FirstRunKeepsDefaultAndCreatesTheValueOnlyWhenFreed) {
  {
    TRegistryInteger step(QStringLiteral("PhaseStep"), 6);
    TRegistryBoolean stepped(QStringLiteral("PhaseStepped"), false);
    EXPECT_EQ(step.Value, 6);
    EXPECT_FALSE(stepped.Value);
    // Loading never creates the key.
    EXPECT_FALSE(QFileInfo::exists(FilePath()));
  }
  // The variables save as the inner block ends, so the file may be read only after it. The newline
  // before each name keeps a longer name with the same ending from matching, and the one after the
  // number keeps 6 from matching 60.
  const QByteArray text = FileText();
  EXPECT_TRUE(text.contains("\nPhaseStep=6\n")) << text.constData();
  EXPECT_TRUE(text.contains("\nPhaseStepped=0\n")) << text.constData();
}

TEST_F(RegistryVariablesTest, BooleanReadsAnyNonZeroAsTrueAndWritesZeroOrOne) {
  struct Case {
    int stored;
    bool read;
    const char* written;
  };
  const Case cases[] = {{0, false, "=0\n"},
                        {1, true, "=1\n"},
                        {5, true, "=1\n"},
                        {-1, true, "=1\n"},
                        {INT_MIN, true, "=1\n"}};
  int i = 0;
  for (const Case& c : cases) {
    const QString name = QStringLiteral("B%1").arg(i++);
    Put(name, c.stored);
    {
      // The default is the opposite of the expected reading, so a load that fell back to it would
      // show. For a stored 5 the default is false, the reading must be true, and the destructor
      // then replaces the 5 with 1.
      TRegistryBoolean b(name, !c.read);
      EXPECT_EQ(b.Value, c.read) << c.stored;
    }
    EXPECT_TRUE(FileText().contains(("\n" + name.toLatin1() + c.written))) << c.stored;
  }
}

TEST_F(RegistryVariablesTest, SignedThirtyTwoBitValuesRoundTrip) {
  // The last two lie outside 16 bits: cut to their low half, -32769 would come back as 32767 and
  // 65537 as 1. The default of 3 is not in the list, so a failed load cannot pass for a good one.
  const int32_t values[] = {-1, 0, 1, 45, INT32_MIN, INT32_MAX, -32769, 65537};
  for (int32_t value : values) {
    {
      // The writer must be gone before the reader is made, since the value is stored by its
      // destructor and loaded by the reader's constructor.
      TRegistryInteger w(QStringLiteral("N"), 3);
      w.Value = value;
    }
    TRegistryInteger r(QStringLiteral("N"), 3);
    EXPECT_EQ(r.Value, value);
  }
}

TEST_F(RegistryVariablesTest, ValueOfAnotherFormGivesTheDefaultAndIsReplacedByANumber) {
  // 2147483648 and -2147483649 are one step beyond the 32-bit range at either end. The default of
  // 17 differs from what a lenient parse could yield, such as 12 from "12abc" or 16 from "0x10".
  const QVariant stored[] = {QStringLiteral("abc"),
                             QStringLiteral("12abc"),
                             QStringLiteral("1.5"),
                             QStringLiteral(""),
                             QStringLiteral("0x10"),
                             QStringLiteral("true"),
                             QStringLiteral("2147483648"),
                             QStringLiteral("-2147483649"),
                             QStringList{QStringLiteral("1"), QStringLiteral("2")}};
  int i = 0;
  for (const QVariant& v : stored) {
    const QString name = QStringLiteral("T%1").arg(i++);
    Put(name, v);
    {
      TRegistryInteger n(name, 17);
      EXPECT_EQ(n.Value, 17) << v.toString().toStdString();
      TRegistryBoolean b(name + QStringLiteral("b"), true);
    }
    EXPECT_TRUE(FileText().contains(("\n" + name.toLatin1() + "=17\n"))) << FileText().constData();
  }
}

TEST_F(RegistryVariablesTest, UnreadableStoreGivesDefaultAndNothingEscapes) {
  // A folder where the file belongs: it can be neither read nor written.
  ASSERT_TRUE(QDir().mkpath(FilePath()));
  {
    // A folder in the way stops even a user whom permission bits would not, such as root. The
    // destructors at the end of this block try to save once more, and an exception leaving one of
    // them would end the whole process.
    TRegistryInteger n(QStringLiteral("N"), 9);
    TRegistryBoolean b(QStringLiteral("B"), true);
    EXPECT_EQ(n.Value, 9);
    EXPECT_TRUE(b.Value);
    n.Value = 10;
    n.Save();  // refused, silently
  }
  EXPECT_TRUE(QFileInfo(FilePath()).isDir());
}

TEST_F(RegistryVariablesTest, AssigningWritesNothingUntilSave) {
  TRegistryInteger n(QStringLiteral("N"), 1);
  n.Value = 2;
  EXPECT_FALSE(QFileInfo::exists(FilePath()));
  n.Save();
  EXPECT_EQ(Store()->value(QStringLiteral("N")).toInt(), 2);
  n.Value = 3;
  // Value is a plain member, so the 3 stays in memory here and reaches the store only when n is
  // destroyed at the end of the test.
  EXPECT_EQ(Store()->value(QStringLiteral("N")).toInt(), 2);
}

TEST_F(RegistryVariablesTest, CompanySettingIsTakenWhenAVariableIsMade) {
  const QString first = company_;
  auto early = std::make_unique<TRegistryInteger>(QStringLiteral("N"), 11);
  // Only the global changes; company_ keeps the first name. TearDown puts the earlier global back,
  // so the suffix does not reach later tests.
  RegistryCompanyName = company_ + QStringLiteral("-later");
  { TRegistryInteger late(QStringLiteral("N"), 12); }
  // Destroyed after the change of company, early must still save under the name it took when made.
  // Had it looked the name up again, its 11 would have overwritten the 12 that late has just
  // stored.
  early.reset();
  EXPECT_EQ(QSettings(QSettings::NativeFormat, QSettings::UserScope, first, ExecutableBaseName())
                .value(QStringLiteral("N"))
                .toInt(),
            11);
  EXPECT_EQ(QSettings(QSettings::NativeFormat, QSettings::UserScope, RegistryCompanyName,
                      ExecutableBaseName())
                .value(QStringLiteral("N"))
                .toInt(),
            12);
}

// The probe program run under other file names: each name gets its own file in the default
// company's folder, cut at the last "." of the name.
TEST(ExecutableName, AnotherFileNameGetsItsOwnKey) {
  const QString probe = QStringLiteral(TESSIMAR_PERSIST_PROBE);
  const QString dir = test::ConfigHome() + QStringLiteral("/../bin");
  ASSERT_TRUE(QDir().mkpath(dir));
  // Copies the probe once per name and runs it, returning what it printed, which is the value
  // loaded before any assignment. QFile::copy carries the permissions over, so the copy can be
  // executed. An exit code of 0 also shows that the probe got its arguments, as it returns 2
  // without them.
  auto run = [&](const QString& name, const QStringList& args) {
    const QString path = dir + QLatin1Char('/') + name;
    if (!QFileInfo::exists(path)) {
      EXPECT_TRUE(QFile::copy(probe, path));
    }
    QProcess p;
    p.start(path, args);
    EXPECT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
  };
  const QString folder = test::ConfigHome() + QStringLiteral("/Quillmoor/");

  // The first run finds nothing, prints -7 and saves 77 as it exits; the second prints that 77
  // and, given no new value, saves it again.
  EXPECT_EQ(run(QStringLiteral("alpha"), {QStringLiteral("PhaseStep"), QStringLiteral("77")}),
            QStringLiteral("-7"));
  EXPECT_EQ(run(QStringLiteral("alpha"), {QStringLiteral("PhaseStep")}), QStringLiteral("77"));
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("alpha.conf")));

  // Another name starts fresh, and "my.tool.exe" is keyed as "my.tool".
  EXPECT_EQ(run(QStringLiteral("my.tool.exe"), {QStringLiteral("PhaseStep"), QStringLiteral("5")}),
            QStringLiteral("-7"));
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("my.tool.conf")));
  // The 5 saved by the other name must not have touched alpha's file.
  EXPECT_EQ(run(QStringLiteral("alpha"), {QStringLiteral("PhaseStep")}), QStringLiteral("77"));
}

}  // namespace
}  // namespace tessimar
