// SPDX-License-Identifier: GPL-3.0-or-later
// The window with settings files it must not use: a link to a device node, a FIFO, a link to a
// FIFO, a link to nothing, as Tessimar.conf (the window's own values), as the persisted
// controls' file or as the lock file beside either; and an organisation's file that is not a
// regular file, which is never opened. The window appears with the defaults, names the file once on
// standard error and in its status line, and leaves the entry exactly as it found it. A write that
// fails is named in the status line too, and a test signal's parameters that cannot be stored in
// a box.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSlider>

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "WindowTestSupport.h"
#include "app/RadioGroup.h"
#include "app/StartStopButton.h"
#include "dialogs/SignalParametersDialog.h"
#include "persist/RegistryVariables.h"

namespace tessimar::test {
namespace {

enum class Entry { kDeviceLink, kFifo, kFifoLink, kDanglingLink };

// Makes `path` the entry, its target (if any) beside it in `dir`; returns the mode the target
// must still have afterwards (0 for the dangling link).
mode_t MakeEntry(Entry entry, const QString& dir, const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  const QByteArray node = QFile::encodeName(dir + QStringLiteral("/node"));
  switch (entry) {
    case Entry::kDeviceLink:
      // A character device of our own (the null device's numbers), never the real /dev/null.
      // Without the right to make one, a link to /dev/null is safe: nothing can replace it then.
      if (mknod(node.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
        EXPECT_EQ(symlink(node.constData(), name.constData()), 0);
      } else {
        EXPECT_NE(geteuid(), 0U) << "root could not make a device node";
        EXPECT_EQ(symlink("/dev/null", name.constData()), 0);
      }
      return S_IFCHR;
    case Entry::kFifo: EXPECT_EQ(mkfifo(name.constData(), 0600), 0); return S_IFIFO;
    case Entry::kFifoLink:
      EXPECT_EQ(mkfifo(node.constData(), 0600), 0);
      EXPECT_EQ(symlink(node.constData(), name.constData()), 0);
      return S_IFIFO;
    case Entry::kDanglingLink:
      EXPECT_EQ(symlink(node.constData(), name.constData()), 0);  // node is never made
      return 0;
  }
  return 0;
}

class FormMainSettingsFileTest : public WindowTest {
 protected:
  QString NoteText() const { return w_.Child<QLabel>("lblStatusNote")->text(); }
};

TEST_F(FormMainSettingsFileTest, FileThatIsNotARegularFileIsLeftAloneAndNamedOnce) {
  struct Row {
    const char* label;
    bool mainFile;  // Tessimar.conf; otherwise the persisted controls' <executable>.conf
    Entry entry;
    const char* words;
    const char* suffix = "";  // ".lock": the lock file QSettings takes beside it for a write
  };
  const Row rows[] = {
      {"main, link to a device", true, Entry::kDeviceLink, "is a link to a character device"},
      {"main's lock file, FIFO", true, Entry::kFifo, "is a FIFO", ".lock"},
      {"controls' lock file, link to a FIFO", false, Entry::kFifoLink, "is a link to a FIFO",
       ".lock"},
      {"main, FIFO", true, Entry::kFifo, "is a FIFO"},
      {"main, link to a FIFO", true, Entry::kFifoLink, "is a link to a FIFO"},
      {"main, link to nothing", true, Entry::kDanglingLink, "is a link to nothing"},
      {"controls, link to a device", false, Entry::kDeviceLink, "is a link to a character device"},
      {"controls, FIFO", false, Entry::kFifo, "is a FIFO"},
      {"controls, link to a FIFO", false, Entry::kFifoLink, "is a link to a FIFO"},
  };
  int serial = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const QString root = settingsRoot_ + QStringLiteral("/row-%1").arg(++serial);
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Quillmoor")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root);
    const QString path = root + QStringLiteral("/Quillmoor/") +
                         (row.mainFile ? QStringLiteral("Tessimar") : ExecutableBaseName()) +
                         QStringLiteral(".conf") + QLatin1String(row.suffix);
    const mode_t targetType = MakeEntry(row.entry, root, path);

    testing::internal::CaptureStderr();
    alarm(30);  // an open that blocks on the FIFO ends the process instead of the test timeout
    w_ = OpenWindow();
    EXPECT_TRUE(NoteText().contains(path)) << NoteText().toStdString();
    EXPECT_TRUE(NoteText().contains(QLatin1String(row.words))) << NoteText().toStdString();
    EXPECT_TRUE(NoteText().contains(QStringLiteral("the defaults are used")));
    EXPECT_EQ(w_.Child<app::RadioGroup>("grpFrequencyRange")->ItemIndex(), 2);
    EXPECT_TRUE(answers_.boxes().empty()) << "a note, never a box";
    // Changes, a start (which saves) and the close (which saves again) write nothing there.
    w_.Child<QSlider>("tkbLeftLevel")->setValue(9);
    w_.Child<app::StartStopButton>("BitBtnStartStop")->click();
    w_.Child<app::StartStopButton>("BitBtnStartStop")->click();
    w_->close();
    w_.form.reset();
    alarm(0);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string line =
        "tessimar: " + QStringLiteral("The settings file %1 ").arg(path).toStdString();
    const auto first = said.find(line);
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(line, first + 1), std::string::npos) << "said more than once:\n" << said;

    struct stat link {};
    ASSERT_EQ(lstat(QFile::encodeName(path).constData(), &link), 0);
    EXPECT_EQ(S_ISLNK(link.st_mode), row.entry != Entry::kFifo) << "the link was replaced";
    struct stat target {};
    if (targetType == 0) {
      EXPECT_NE(stat(QFile::encodeName(path).constData(), &target), 0) << "a target appeared";
    } else {
      ASSERT_EQ(stat(QFile::encodeName(path).constData(), &target), 0);
      EXPECT_EQ(target.st_mode & S_IFMT, targetType) << "the node was replaced";
    }
  }
}

// The organisation's own file (Quillmoor.conf beside the Quillmoor folder) is never opened:
// whatever stands there, both settings files are read and saved as usual, and a note names the
// entry as left alone and where the settings went; nothing claims a save failed.
TEST_F(FormMainSettingsFileTest, OrganisationFileThatIsNotARegularFileChangesNothing) {
  struct Row {
    const char* label;
    Entry entry;  // kDanglingLink unused here: a folder instead
    bool folder;
    const char* words;
  };
  const Row rows[] = {
      {"folder", Entry::kDanglingLink, true, "is a folder"},
      {"FIFO", Entry::kFifo, false, "is a FIFO"},
      {"link to a FIFO", Entry::kFifoLink, false, "is a link to a FIFO"},
      {"link to a device", Entry::kDeviceLink, false, "is a link to a character device"},
  };
  int serial = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const QString root = settingsRoot_ + QStringLiteral("/org-%1").arg(++serial);
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Quillmoor")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root);
    const QString organisation = root + QStringLiteral("/Quillmoor.conf");
    mode_t type = S_IFDIR;
    if (row.folder) {
      ASSERT_TRUE(QDir().mkpath(organisation));
    } else {
      type = MakeEntry(row.entry, root, organisation);
    }
    const QString main = root + QStringLiteral("/Quillmoor/Tessimar.conf");
    const QString controls =
        root + QStringLiteral("/Quillmoor/") + ExecutableBaseName() + QStringLiteral(".conf");

    testing::internal::CaptureStderr();
    alarm(30);  // an open that blocks on the FIFO ends the process instead of the test timeout
    w_ = OpenWindow();
    const QString note = NoteText();
    EXPECT_TRUE(note.contains(organisation + QStringLiteral(" ") + QLatin1String(row.words)))
        << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("left alone"))) << note.toStdString();
    EXPECT_TRUE(answers_.boxes().empty()) << "a note, never a box";
    w_.Child<QSlider>("tkbLeftLevel")->setValue(9);
    w_.Child<app::StartStopButton>("BitBtnStartStop")->click();  // the start saves first
    EXPECT_TRUE(answers_.boxes().empty()) << answers_.boxes().front().text.toStdString();
    w_.Child<app::StartStopButton>("BitBtnStartStop")->click();
    w_->close();
    w_.form.reset();
    alarm(0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("could not be saved"), std::string::npos) << said;
    EXPECT_NE(said.find(main.toStdString() + " as usual"), std::string::npos) << said;
    EXPECT_NE(said.find(controls.toStdString() + " as usual"), std::string::npos) << said;

    // Both files hold what was saved.
    QSettings saved(main, QSettings::NativeFormat);
    EXPECT_EQ(saved.value(QStringLiteral("LeftLevel")).toString(), QStringLiteral("9"));
    EXPECT_TRUE(QFileInfo(controls).isFile());
    // The organisation's entry is as it was.
    struct stat target {};
    ASSERT_EQ(stat(QFile::encodeName(organisation).constData(), &target), 0);
    EXPECT_EQ(target.st_mode & S_IFMT, type);
  }
}

TEST_F(FormMainSettingsFileTest, SaveThatFailsIsNamedInTheStatusLine) {
  // A folder where the file should be: nothing can replace it, even as root.
  const QString path = settingsRoot_ + QStringLiteral("/Quillmoor/Tessimar.conf");
  ASSERT_TRUE(QDir().mkpath(path));
  w_ = OpenWindow();
  EXPECT_EQ(NoteText(), QString());
  w_.Child<app::StartStopButton>("BitBtnStartStop")->click();  // the start saves first
  ASSERT_EQ(answers_.boxes().size(), 1U);
  EXPECT_EQ(answers_.boxes().front().text,
            QStringLiteral("Failed to set data for 'FrequencyRange'"));
  EXPECT_EQ(NoteText(), QStringLiteral("The settings could not be saved to %1.").arg(path));

  // A test signal's parameters that cannot be stored are named in a box; they play all the same
  // while the window lives.
  w_.Child<QAction>("TestSignal_pulse")->trigger();
  answers_.clear();
  answers_.onOtherModal = [](QWidget& modal) {
    auto* dialog = qobject_cast<SignalParametersDialog*>(&modal);
    ASSERT_NE(dialog, nullptr);
    qobject_cast<QLineEdit*>(dialog->Field("duty"))->setText(QStringLiteral("25"));
    dialog->accept();
  };
  w_.Child<QAction>("TestSignalParameters")->trigger();
  answers_.onOtherModal = nullptr;
  ASSERT_EQ(answers_.boxes().size(), 1U);
  EXPECT_EQ(answers_.boxes().front().text,
            QStringLiteral("Failed to set data for 'SignalParameters/pulse/duty'"));
  EXPECT_EQ(w_->generator().selection.dutyPercent, 25.0);

  // The persisted controls' file is written as the window goes, with the status line gone:
  // standard error is all that is left to name it.
  const QString controls = settingsRoot_ + QStringLiteral("/Quillmoor/") + ExecutableBaseName() +
                           QStringLiteral(".conf");
  ASSERT_TRUE(QDir().mkpath(controls));
  testing::internal::CaptureStderr();
  w_->close();
  w_.form.reset();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(
      said.find("tessimar: The settings could not be saved to " + controls.toStdString() + "."),
      std::string::npos)
      << said;
}

}  // namespace
}  // namespace tessimar::test
