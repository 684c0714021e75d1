// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main-window tests share: a private HOME with the ALSA file device as the default
// sound output (every byte the window plays lands in CapturePath()), a fresh settings folder per
// test, the window made as the program entry makes it, an answerer for modal boxes, clicks inside
// the buttons' click rectangles, and the real `tessimar export` to compare with.
#include <QByteArray>
#include <QCheckBox>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/FormMain.h"

class QFileDialog;
class QRadioButton;

namespace tessimar {
class TAboutBoxForm;
class TFormSetPhaseStep;
}  // namespace tessimar

namespace tessimar::test {

// Before QApplication: private HOME (TestHome.h), the ALSA file device config, a fixed
// SOURCE_DATE_EPOCH (so two exports of one day are the same bytes), no native dialogs.
void UseWindowTestEnvironment();
void ClearWindowTestEnvironment();

QString CapturePath();  // the raw bytes of the last device open
QByteArray ReadCapture();
QString TempDir();  // a folder for this process's files

// The sample bytes of a WAV file (the "data" chunk's contents); empty when there is none.
QByteArray DataChunk(const QByteArray& wav);

// Runs the built `tessimar export FILE args...` and returns the file's bytes (empty on failure).
QByteArray ExportWithCommandLine(const QStringList& args);
// Runs `tessimar export FILE args...` expecting a refusal: its standard error (empty, with a
// failure, when the export succeeded).
QString ExportRefusal(const QStringList& args);

// Answers every modal box while it lives: a QMessageBox is recorded and closed with OK; a
// QFileDialog or any other modal widget goes to the matching handler (if none, it is rejected).
class ModalAnswerer {
 public:
  struct Box {
    QString title;
    QString text;
    int icon = 0;    // QMessageBox::Icon
    QRect geometry;  // the box's frame on the screen while it was shown
  };

  ModalAnswerer();
  ~ModalAnswerer();

  std::function<void(QFileDialog&)> onFileDialog;
  std::function<void(QWidget&)> onOtherModal;
  // A question box (no OK button) is answered Yes when this says so, otherwise No/Cancel.
  std::function<bool(const Box&)> answerYes;

  const std::vector<Box>& boxes() const { return boxes_; }
  void clear() { boxes_.clear(); }
  std::vector<Box> BoxesTitled(const QString& title) const;

 private:
  void Look();
  void Answer(QWidget& modal);
  QTimer timer_;
  std::vector<Box> boxes_;
};

// The window as the program entry makes it: FormMain, the about box, the phase-step dialog.
struct Window {
  std::unique_ptr<app::FormMain> form;
  TAboutBoxForm* about = nullptr;
  TFormSetPhaseStep* phaseStep = nullptr;

  app::FormMain* operator->() const { return form.get(); }
  template <typename T>
  T* Child(const char* name) const {
    return form->findChild<T*>(QString::fromLatin1(name));
  }
};
// Creates it (creation reads the settings); shows it unless show is false.
Window OpenWindow(bool show = true);

// Clicks inside the control's click rectangle, as a user's mouse would.
void ClickRadio(QRadioButton* button);
void ClickCheck(QCheckBox* box);
// Item `index` of the named radio group of the window.
void ClickItem(const Window& w, const char* group, int index);

// Options > Output Device or Input Device (the menu named menuName) filled again, then the entry
// whose id is id triggered, as the user picks it; false when the menu has no such entry.
bool ChooseDeviceEntry(const Window& w, const char* menuName, const QString& id);

// pactl's standard output, as one text (empty when it could not run).
std::string Pactl(const std::string& args);

// Waits, turning the event loop, until pred holds or millis have passed; returns pred().
bool WaitFor(const std::function<bool()>& pred, int millis);

// Base for the window tests: each test gets its own settings folder (both settings files live
// there), and ends with the window closed and destroyed.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes name=text into the main settings file (as a previous run would have left it).
  void StoreSettings(const std::map<QString, QString>& values);
  // The main settings file as name -> text.
  std::map<QString, QString> StoredSettings() const;

  QString settingsRoot_;
  ModalAnswerer answers_;
  Window w_;
};

}  // namespace tessimar::test
