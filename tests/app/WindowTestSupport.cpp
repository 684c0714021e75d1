// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QRadioButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>

#include "TestHome.h"
#include "app/DeviceMenu.h"
#include "app/RadioGroup.h"
#include "dialogs/AboutBoxForm.h"
#include "dialogs/FormSetPhaseStep.h"

namespace tessimar::test {

namespace {

// HOME is read afresh on each call, so the capture and temp paths follow whatever HOME is in force
// at that moment.
QString HomeDir() { return QString::fromLocal8Bit(qgetenv("HOME")); }

}  // namespace

// Runs before the QApplication exists. UsePrivateHome comes first because the paths built below
// derive from HOME.
void UseWindowTestEnvironment() {
  UsePrivateHome();
  const QString home = HomeDir();
  const QString config = home + QStringLiteral("/asound.conf");
  QFile file(config);
  // No test is running yet that could be failed, so the process ends rather than going on without
  // its ALSA configuration.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    std::abort();
  }
  // The default device passes its sound to the null device and writes the raw samples to a file.
  // That file name must stay the one CapturePath returns.
  file.write(
      "pcm.null { type null }\n"
      "pcm.!default { type file slave.pcm \"null\" file \"" +
      (home + QStringLiteral("/capture.raw")).toLocal8Bit() + "\" format \"raw\" }\n");
  file.close();
  qputenv("ALSA_CONFIG_PATH", config.toLocal8Bit());
  qputenv("SOURCE_DATE_EPOCH", "1765000000");  // 2025-12-06
  // The folder has to exist before setCurrent, which fails on a missing one and leaves the working
  // directory unchanged.
  QDir().mkpath(TempDir());
  QDir::setCurrent(TempDir());  // a dialog's default "Untitled.wav" lands here
  // Qt's own dialogs are widgets, so ModalAnswerer can find them as the active modal widget; a
  // desktop's native dialog would not show up there.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void ClearWindowTestEnvironment() { RemovePrivateHome(); }

QString CapturePath() { return HomeDir() + QStringLiteral("/capture.raw"); }
QString TempDir() { return HomeDir() + QStringLiteral("/files"); }

QByteArray ReadCapture() {
  QFile file(CapturePath());
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  return file.readAll();
}

QByteArray DataChunk(const QByteArray& wav) {
  // RIFF header (12 bytes), then chunks: id, little-endian size, contents, pad to even.
  qsizetype at = 12;
  // A full eight-byte header must remain, which keeps the size read below inside the array.
  while (at + 8 <= wav.size()) {
    const QByteArray id = wav.mid(at, 4);
    const quint32 size = qFromLittleEndian<quint32>(wav.constData() + at + 4);
    if (id == "data") {
      // mid stops at the end of the array, so a file cut short yields the samples that are there.
      return wav.mid(at + 8, static_cast<qsizetype>(size));
    }
    // A 16-byte chunk at 12 leads to 12 + 8 + 16 + 0 = 36; an odd size of 5 advances by 8 + 5 + 1
    // = 14.
    at += 8 + static_cast<qsizetype>(size) + static_cast<qsizetype>(size & 1U);
  }
  return {};
}

// A failed export is recorded as a non-fatal failure and returns empty bytes, so the calling test
// goes on and must cope with them.
QByteArray ExportWithCommandLine(const QStringList& args) {
  static int serial = 0;
  // The counter gives each call its own file, cli-1.wav, cli-2.wav and so on, so no result is read
  // from an earlier export of this process.
  const QString target = TempDir() + QStringLiteral("/cli-%1.wav").arg(++serial);
  QProcess process;
  process.setProgram(QStringLiteral(TESSIMAR_EXE));
  process.setArguments(QStringList{QStringLiteral("export"), target} + args);
  process.start();
  if (!process.waitForFinished(60000) || process.exitCode() != 0) {
    ADD_FAILURE() << "tessimar export " << args.join(' ').toStdString()
                  << " failed: " << process.readAllStandardError().toStdString();
    return {};
  }
  QFile file(target);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  return file.readAll();
}

// Here a non-zero exit code is the expected result and the error output is the answer. A timeout
// counts as a failure too.
QString ExportRefusal(const QStringList& args) {
  QProcess process;
  process.setProgram(QStringLiteral(TESSIMAR_EXE));
  process.setArguments(
      QStringList{QStringLiteral("export"), TempDir() + QStringLiteral("/refused.wav")} + args);
  process.start();
  if (!process.waitForFinished(60000) || process.exitCode() == 0) {
    ADD_FAILURE() << "tessimar export " << args.join(' ').toStdString() << " was not refused";
    return {};
  }
  return QString::fromUtf8(process.readAllStandardError());
}

// The timer also fires inside the event loop of a dialog's exec(), which is how a dialog gets
// answered while the code that opened it is still blocked.
ModalAnswerer::ModalAnswerer() {
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
  timer_.start();
}

ModalAnswerer::~ModalAnswerer() { timer_.stop(); }

std::vector<ModalAnswerer::Box> ModalAnswerer::BoxesTitled(const QString& title) const {
  std::vector<Box> found;
  for (const Box& b : boxes_) {
    if (b.title == title) {
      found.push_back(b);
    }
  }
  return found;
}

void ModalAnswerer::Look() {
  QWidget* modal = QApplication::activeModalWidget();
  // The "answering" mark sits on the widget itself: it stops one dialog from being queued again at
  // each tick, while a further box opened over it is unmarked and gets its own answer.
  if (modal == nullptr || !modal->isVisible() || modal->property("answering").toBool()) {
    return;
  }
  if (modal->objectName() == QLatin1String("SaveProgress")) {
    return;  // the export's progress: left to run
  }
  // Answered from a queued call, not from this timer's slot: an answer may open a further box
  // (the save dialog's replace question), and a timer does not fire while its slot runs.
  modal->setProperty("answering", true);
  QPointer<QWidget> target(modal);
  // With timer_ as the context object, a call still queued when the timer is destroyed is dropped.
  QMetaObject::invokeMethod(
      &timer_,
      [this, target] {
        if (target.isNull()) return;
        Answer(*target);  // may block in a box the answer opens
        // A dialog still open after its answer becomes eligible again at the next tick.
        if (!target.isNull()) target->setProperty("answering", false);
      },
      Qt::QueuedConnection);
}

void ModalAnswerer::Answer(QWidget& modal) {
  if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
    const Box seen{box->windowTitle(), box->text(), static_cast<int>(box->icon()),
                   box->frameGeometry()};
    // Recorded before any button is clicked, so code run by the click already finds the box in the
    // list.
    boxes_.push_back(seen);
    QAbstractButton* yes = box->button(QMessageBox::Yes);
    // Ok wins over Yes. Yes needs an answerYes callback that returns true; otherwise the box is
    // rejected.
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else if (yes != nullptr && answerYes && answerYes(seen)) {
      yes->click();
    } else {
      box->reject();
    }
  } else if (auto* dialog = qobject_cast<QFileDialog*>(&modal)) {
    if (onFileDialog) {
      onFileDialog(*dialog);
    } else {
      dialog->reject();
    }
  } else if (onOtherModal) {
    // The callback takes over completely: a dialog it leaves open is not rejected here.
    onOtherModal(modal);
  } else if (auto* other = qobject_cast<QDialog*>(&modal)) {
    other->reject();
  }
}

// The form is the parent of both dialogs, so their raw pointers are valid only as long as the form
// lives.
Window OpenWindow(bool show) {
  Window w;
  w.form = std::make_unique<app::FormMain>();
  w.about = new TAboutBoxForm(w.form.get());
  w.form->SetAboutBox(w.about);
  w.phaseStep = new TFormSetPhaseStep(w.form.get());
  w.form->SetPhaseStepDialog(w.phaseStep);
  if (show) {
    w.form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
  }
  return w;
}

void ClickRadio(QRadioButton* button) {
  ASSERT_NE(button, nullptr);
  QStyleOptionButton option;
  option.initFrom(button);
  // A radio button reacts only within its indicator and label, so the centre of a wide button with
  // a short label could miss. The style supplies the area that counts.
  const QRect r = button->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, button);
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, r.center());
}

void ClickCheck(QCheckBox* box) {
  ASSERT_NE(box, nullptr);
  QStyleOptionButton option;
  option.initFrom(box);
  const QRect r = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, r.center());
}

void ClickItem(const Window& w, const char* group, int index) {
  auto* radio = w.Child<app::RadioGroup>(group);
  ASSERT_NE(radio, nullptr) << group;
  ClickRadio(radio->Button(index));
  // A fatal failure in ClickRadio ends only that helper, so the selection is checked here as well.
  ASSERT_EQ(radio->ItemIndex(), index) << group;
}

// Events are processed while waiting, so a condition that is always false makes a plain pause with
// a live window. The condition is evaluated again after the loop, so it must bear repeated calls
// and still hold then.
bool WaitFor(const std::function<bool()>& pred, int millis) {
  QElapsedTimer clock;
  clock.start();
  while (!pred() && clock.elapsed() < millis) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QTest::qSleep(1);
  }
  return pred();
}

// Each test gets its own settings folder. setPath affects only QSettings objects created later, so
// this precedes opening the window.
void WindowTest::SetUp() {
  static int serial = 0;
  settingsRoot_ = ConfigHome() + QStringLiteral("/case-%1").arg(++serial);
  ASSERT_TRUE(QDir().mkpath(settingsRoot_));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsRoot_);
}

void WindowTest::TearDown() {
  // The window closes while the path still points to this test's folder. A test may already have
  // reset the form itself.
  if (w_.form) {
    w_.form->close();
    w_.form.reset();
  }
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, ConfigHome());
}

void WindowTest::StoreSettings(const std::map<QString, QString>& values) {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmoor"),
                     QStringLiteral("Tessimar"));
  for (const auto& [name, text] : values) {
    settings.setValue(name, text);
  }
  // sync writes the values out, so the status below covers the write too.
  settings.sync();
  ASSERT_EQ(settings.status(), QSettings::NoError);
}

std::map<QString, QString> WindowTest::StoredSettings() const {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmoor"),
                     QStringLiteral("Tessimar"));
  std::map<QString, QString> values;
  for (const QString& key : settings.allKeys()) {
    values[key] = settings.value(key).toString();
  }
  return values;
}

bool ChooseDeviceEntry(const Window& w, const char* menuName, const QString& id) {
  auto* menu = w.Child<app::DeviceMenu>(menuName);
  if (menu == nullptr) return false;
  menu->Refresh();
  // An entry's tip is its id, then its back end in brackets.
  for (QAction* a : menu->actions()) {
    // The " (" ends the id: "pulse:test" does not match a tip of "pulse:testsink (pulse)".
    if (a->toolTip().startsWith(id + QStringLiteral(" ("))) {
      a->trigger();
      return true;
    }
  }
  return false;
}

// The arguments pass through a shell, so its quoting rules apply. Error text is discarded, and
// callers take empty output as failure; line ends are kept.
std::string Pactl(const std::string& args) {
  std::string out;
  if (FILE* p = ::popen(("pactl " + args + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

}  // namespace tessimar::test
