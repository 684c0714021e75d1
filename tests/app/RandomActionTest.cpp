// SPDX-License-Identifier: GPL-3.0-or-later
// Many seeded random user actions on a real main window that plays through the ALSA file device
// into /dev/null: clicks on every control, level and slider moves, typing into the edits,
// Start/Stop and Page Up/Down on it, Save As of short signals into a temporary folder (answering
// the file dialog, the replace question and sometimes cancelling the progress dialog), the
// phase-step dialog, the about box, and the three timers' handlers run directly. Every modal box
// is answered by a timer that runs inside the box's own event loop.
//
// What must hold: no crash and no sanitizer report (both abort the process), no hang (a watchdog
// aborts when one action takes longer than kHangSeconds; every stop returns), and after the
// window is closed both settings files hold the state the window showed, and a new window made
// from them shows it again.
//
// TESSIMAR_RANDOM_SEED and TESSIMAR_RANDOM_ACTIONS override the seed and the number of actions.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TestHome.h"
#include "app/FormMain.h"
#include "app/RadioGroup.h"
#include "app/SettingsStore.h"
#include "app/SpinEdit.h"
#include "dialogs/AboutBoxForm.h"
#include "dialogs/FormSetPhaseStep.h"
#include "persist/RegistryVariables.h"
#include "persist/TqmCheckBox.h"
#include "persist/TqmUpDown.h"
#include "synth/FrequencyRange.h"

namespace tessimar::app {
namespace {

constexpr int kDefaultActions = 10000;
constexpr uint32_t kDefaultSeed = 20261218;
constexpr int kHangSeconds = 30;  // far above the longest stop (2 s bound) or short export

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

// Aborts the process, naming the action that did not return, when no action completes for
// kHangSeconds.
class Watchdog {
 public:
  Watchdog() : thread_([this] { Run(); }) {}
  ~Watchdog() {
    done_ = true;
    thread_.join();
  }
  void Began(int index, const char* action) {
    action_ = action;
    index_ = index;
    ++progress_;
  }

 private:
  void Run() {
    uint64_t seen = progress_;
    auto last = std::chrono::steady_clock::now();
    while (!done_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const auto now = std::chrono::steady_clock::now();
      if (progress_ != seen) {
        seen = progress_;
        last = now;
      } else if (now - last > std::chrono::seconds(kHangSeconds)) {
        std::fprintf(stderr, "hang: action %d (%s) has not returned for %d s\n", index_.load(),
                     action_.load(), kHangSeconds);
        std::abort();
      }
    }
  }

  std::atomic<bool> done_{false};
  std::atomic<uint64_t> progress_{0};
  std::atomic<int> index_{-1};
  std::atomic<const char*> action_{"start"};
  std::thread thread_;
};

// Answers whatever modal box is up, from inside its event loop. The answer itself is queued, so
// a box opened by the answer (the file dialog's replace question) gets its own answer too.
class ModalAnswerer : public QObject {
 public:
  // The looks are posted from a thread of their own, not run from a timer: the file device
  // consumes instantly, so in the stepped modes the window's event queue never runs dry of
  // device reports, and a timer may then not get its turn for a long time while a posted event
  // always does (posted events are delivered in order).
  ModalAnswerer(uint32_t seed, QString saveFolder)
      : rng_(seed), folder_(std::move(saveFolder)), poker_([this] { Poke(); }) {}
  ~ModalAnswerer() override {
    done_ = true;
    poker_.join();
  }
  int answered() const { return answered_; }

 private:
  void Look() {
    QWidget* w = QApplication::activeModalWidget();
    // The export's progress dialog may be window-modal; look for it among the top levels too.
    if (w == nullptr) {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && qobject_cast<QProgressDialog*>(top) != nullptr) w = top;
      }
    }
    if (w == nullptr || w->property("answerQueued").toBool()) return;
    w->setProperty("answerQueued", true);
    QPointer<QWidget> box(w);
    QMetaObject::invokeMethod(
        this,
        [this, box] {
          if (box.isNull()) return;
          Answer(box.data());
          if (!box.isNull()) box->setProperty("answerQueued", false);
        },
        Qt::QueuedConnection);
  }

  void Answer(QWidget* w) {
    ++answered_;
    if (auto* progress = qobject_cast<QProgressDialog*>(w)) {
      if (rng_() % 3 == 0) progress->cancel();  // otherwise let the export run on
      return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      const QList<QAbstractButton*> buttons = box->buttons();
      if (buttons.isEmpty()) {
        box->reject();
      } else {
        buttons[static_cast<qsizetype>(rng_() % buttons.size())]->click();
      }
      return;
    }
    if (auto* files = qobject_cast<QFileDialog*>(w)) {
      if (rng_() % 8 == 0) {
        files->reject();
        return;
      }
      // Four names, so that replacing an existing file is asked often. Typed into the name
      // field, as a user does (selectFile leaves a focused field alone).
      const QString name = folder_ + QStringLiteral("/signal-%1.wav").arg(rng_() % 4);
      if (auto* field = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        field->setText(name);
      } else {
        files->selectFile(name);
      }
      QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);  // its Save button
      return;
    }
    if (auto* phase = qobject_cast<TFormSetPhaseStep*>(w)) {
      if (rng_() % 2 == 0) phase->UpDownPhaseStep()->SetPosition(static_cast<int>(rng_() % 181));
      if (rng_() % 2 == 0) {
        phase->UpDownPhaseStepPeriod()->SetPosition(5 + static_cast<int>(rng_() % 296));
      }
      (rng_() % 3 == 0 ? phase->ButtonCancel() : phase->ButtonOK())->click();
      return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(w)) {
      dialog->reject();
      return;
    }
    w->close();
  }

  // At most one look waits in the event queue at a time.
  void Poke() {
    while (!done_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (lookQueued_.exchange(true)) continue;
      QMetaObject::invokeMethod(
          this,
          [this] {
            lookQueued_ = false;
            Look();
          },
          Qt::QueuedConnection);
    }
  }

  std::mt19937 rng_;
  QString folder_;
  int answered_ = 0;
  std::atomic<bool> done_{false};
  std::atomic<bool> lookQueued_{false};
  std::thread poker_;  // last: starts once everything it uses is made
};

// The program entry's order: window, about box, phase-step dialog, then the first showing.
struct Window {
  Window() {
    form = std::make_unique<FormMain>();
    about = new TAboutBoxForm(form.get());
    about->hide();
    form->SetAboutBox(about);
    phase = new TFormSetPhaseStep(form.get());
    phase->hide();
    form->SetPhaseStepDialog(phase);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QCoreApplication::processEvents();
  }
  template <typename T>
  T* Find(const char* name) const {
    T* w = form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  std::unique_ptr<FormMain> form;
  TAboutBoxForm* about = nullptr;      // owned by the window
  TFormSetPhaseStep* phase = nullptr;  // owned by the window
};

// What the window shows of everything that is stored.
struct Shown {
  int frequencyRange = 0, sweepMode = 0, sweepSpeed = 0, channels = 0;
  int sweepSeconds = 0;  // the spin edit's text value
  bool octaveMarker = false, leftOn = false, rightOn = false, declick = false, trigger = false;
  int leftLevel = 0, rightLevel = 0;
  int rangeIndex = 0, f1 = 0, f2 = 0;
  bool phaseStepped = false;
  int phaseStep = 0, phaseStepPeriod = 0;
  QString edtF1, edtF2;
};

Shown ShownBy(const Window& w) {
  Shown s;
  s.frequencyRange = w.Find<RadioGroup>("grpFrequencyRange")->ItemIndex();
  s.sweepMode = w.Find<RadioGroup>("grpSweepMode")->ItemIndex();
  s.sweepSpeed = w.Find<RadioGroup>("grpSweepSpeed")->ItemIndex();
  s.channels = w.Find<RadioGroup>("grpChannels")->ItemIndex();
  s.sweepSeconds = w.Find<SpinEdit>("spnDuration")->TextValue();
  s.octaveMarker = w.Find<QCheckBox>("chkOctaveMarker")->isChecked();
  s.leftOn = w.Find<QCheckBox>("chkLeft")->isChecked();
  s.rightOn = w.Find<QCheckBox>("chkRight")->isChecked();
  s.declick = w.Find<QCheckBox>("chkDeclick")->isChecked();
  s.trigger = w.Find<QCheckBox>("chkTrigger")->isChecked();
  s.leftLevel = w.Find<QSlider>("tkbLeftLevel")->value();
  s.rightLevel = w.Find<QSlider>("tkbRightLevel")->value();
  s.rangeIndex = ItemOfFrequencyRange(w.form->generator().selection.rangeIndex);
  s.f1 = w.form->generator().selection.f1;
  s.f2 = w.form->generator().selection.f2;
  s.phaseStepped = w.Find<QCheckBox>("CheckBoxPhaseStepped")->isChecked();
  s.phaseStep = w.phase->GetPhaseStep();
  s.phaseStepPeriod = w.phase->GetPhaseStepPeriod();
  s.edtF1 = w.Find<QLineEdit>("edtF1")->text();
  s.edtF2 = w.Find<QLineEdit>("edtF2")->text();
  return s;
}

// Clicks a button where a user would: inside the indicator's click rectangle for radio buttons
// and check boxes, at the centre otherwise. Hidden buttons cannot be clicked.
void UserClick(QAbstractButton* b, Qt::MouseButton button = Qt::LeftButton) {
  if (b == nullptr || !b->isVisible()) return;
  QPoint at = b->rect().center();
  QStyleOptionButton opt;
  opt.initFrom(b);
  if (qobject_cast<QRadioButton*>(b) != nullptr) {
    at = b->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &opt, b).center();
  } else if (qobject_cast<QCheckBox*>(b) != nullptr) {
    at = b->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &opt, b).center();
  }
  QTest::mouseClick(b, button, Qt::NoModifier, at);
}

// Types `text` over the whole content of a focused field, as a user selecting all first.
void TypeOver(QWidget* field, const QString& text) {
  if (field == nullptr || !field->isVisible() || !field->isEnabled()) return;
  field->setFocus();
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  if (text.isEmpty()) {
    QTest::keyClick(field, Qt::Key_Delete);
  } else {
    QTest::keyClicks(field, text);
  }
}

class RandomActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sound goes to the ALSA file device, which consumes at once and writes into /dev/null.
    const QString home = QDir::homePath();
    alsaConfig_ = home + QStringLiteral("/asound-devnull.conf");
    std::ofstream conf(alsaConfig_.toStdString());
    conf << "pcm.null { type null }\n"
            "pcm.!default { type file slave.pcm \"null\" file \"/dev/null\" format \"raw\" }\n";
    ASSERT_TRUE(conf.good());
    conf.close();
    ::setenv("ALSA_CONFIG_PATH", alsaConfig_.toLocal8Bit().constData(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    saveFolder_ = home + QStringLiteral("/saved");
    ASSERT_TRUE(QDir().mkpath(saveFolder_));
  }

  QString alsaConfig_;
  QString saveFolder_;
};

TEST_F(RandomActionTest, ManyActionsThenBothSettingsFilesReloadToTheShownState) {
  const auto seed = static_cast<uint32_t>(EnvInt("TESSIMAR_RANDOM_SEED", kDefaultSeed));
  const int actions = std::max(1, EnvInt("TESSIMAR_RANDOM_ACTIONS", kDefaultActions));
  std::printf("seed %u, %d actions\n", seed, actions);
  std::mt19937 rng(seed);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };

  ModalAnswerer answerer(seed ^ 0x9E3779B9u, saveFolder_);
  Watchdog watchdog;
  auto window = std::make_unique<Window>();
  Window& w = *window;
  FormMain* form = w.form.get();

  const std::array<RadioGroup*, 5> groups = {
      w.Find<RadioGroup>("grpFrequencyRange"), w.Find<RadioGroup>("RadioGroupWaveform"),
      w.Find<RadioGroup>("grpSweepMode"), w.Find<RadioGroup>("grpSweepSpeed"),
      w.Find<RadioGroup>("grpChannels")};
  const std::array<QCheckBox*, 7> checks = {w.Find<QCheckBox>("chkDeclick"),
                                            w.Find<QCheckBox>("chkTrigger"),
                                            w.Find<QCheckBox>("chkOctaveMarker"),
                                            w.Find<QCheckBox>("chkLeft"),
                                            w.Find<QCheckBox>("chkRight"),
                                            w.Find<QCheckBox>("chkLockFrequencies"),
                                            w.Find<QCheckBox>("CheckBoxPhaseStepped")};
  const std::array<QSlider*, 4> sliders = {
      w.Find<QSlider>("tkbLeftLevel"), w.Find<QSlider>("tkbRightLevel"),
      w.Find<QSlider>("tkbLeftFrequency"), w.Find<QSlider>("tkbRightFrequency")};
  auto* startStop = w.Find<QAbstractButton>("BitBtnStartStop");
  auto* spin = w.Find<SpinEdit>("spnDuration");
  auto* edtF1 = w.Find<QLineEdit>("edtF1");
  auto* edtF2 = w.Find<QLineEdit>("edtF2");
  auto* saveAs = w.Find<QAction>("FileSaveAs");
  auto* helpAbout = w.Find<QAction>("HelpAbout");
  auto* phaseStepped = w.Find<QCheckBox>("CheckBoxPhaseStepped");
  ASSERT_FALSE(HasFailure());

  // Frequencies worth typing: ordinary, edge, out of range and not numbers.
  const QStringList f1Texts = {"20",    "100",   "1000", "300", "0",  "-5",
                               "22050", "99999", "",     "abc", "1 k"};
  const QStringList f2Texts = {"20000", "3000", "15000", "50", "1", "0", "30000", "", "x"};
  // Short sweeps only, so that Save As and every slow plan stay small.
  const QStringList durations = {"5", "6", "8", "10", "12", "3", "0", "7"};

  // Weighted actions; the names are what the watchdog reports.
  struct Action {
    const char* name;
    int weight;
    std::function<void()> run;
  };
  const std::vector<Action> table = {
      {"radio click", 18,
       [&] {
         RadioGroup* g = groups[static_cast<size_t>(pick(static_cast<int>(groups.size())))];
         if (g->Count() > 0) UserClick(g->Button(pick(g->Count())));
       }},
      {"check click", 12,
       [&] { UserClick(checks[static_cast<size_t>(pick(static_cast<int>(checks.size())))]); }},
      {"slider move", 16,
       [&] {
         QSlider* s = sliders[static_cast<size_t>(pick(static_cast<int>(sliders.size())))];
         if (!s->isEnabled()) return;
         static constexpr QAbstractSlider::SliderAction kMoves[] = {
             QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderSingleStepSub,
             QAbstractSlider::SliderPageStepAdd,   QAbstractSlider::SliderPageStepSub,
             QAbstractSlider::SliderToMinimum,     QAbstractSlider::SliderToMaximum};
         if (pick(2) == 0) {
           s->triggerAction(kMoves[pick(6)]);
         } else {
           s->setFocus();
           static constexpr Qt::Key kKeys[] = {Qt::Key_Up,       Qt::Key_Down, Qt::Key_PageUp,
                                               Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
           QTest::keyClick(s, kKeys[pick(6)]);
         }
       }},
      {"type F1", 5, [&] { TypeOver(edtF1, f1Texts[pick(static_cast<int>(f1Texts.size()))]); }},
      {"type F2", 5, [&] { TypeOver(edtF2, f2Texts[pick(static_cast<int>(f2Texts.size()))]); }},
      {"type duration", 4,
       [&] {
         TypeOver(spin, durations[pick(static_cast<int>(durations.size()))]);
         if (pick(2) == 0) QTest::keyClick(spin, pick(2) == 0 ? Qt::Key_Up : Qt::Key_Down);
         if (spin->TextValue() > 20) spin->setValue(5);
       }},
      // Starts are taken less often than stops, so that output runs about a quarter of the
      // time: every change that restarts a run costs a device close and open.
      {"start/stop", 7,
       [&] {
         const bool wasRunning = form->outputRun().running();
         if (!wasRunning && pick(10) >= 3) return;
         UserClick(startStop);
         // A stop returns only once the device has closed (or was given up): idle at once.
         if (wasRunning) {
           EXPECT_FALSE(form->outputRun().running()) << "a stop left output running";
         }
       }},
      {"page up/down", 4,
       [&] {
         startStop->setFocus();
         QTest::keyClick(startStop, pick(2) == 0 ? Qt::Key_PageUp : Qt::Key_PageDown);
       }},
      {"save as", 1,
       [&] {
         // A plan of a few seconds at most: the export takes the last start's step count.
         if (spin->TextValue() > 12) spin->setValue(5);
         saveAs->trigger();
       }},
      {"phase-step dialog", 2,
       [&] {
         const QPoint at = phaseStepped->rect().center();
         QContextMenuEvent menu(QContextMenuEvent::Mouse, at, phaseStepped->mapToGlobal(at));
         QApplication::sendEvent(phaseStepped, &menu);
       }},
      {"about box", 1, [&] { helpAbout->trigger(); }},
      {"level timer", 3,
       [&] { QMetaObject::invokeMethod(form, "TimerLevelChgTimer", Qt::DirectConnection); }},
      {"phase-step timer", 3,
       [&] { QMetaObject::invokeMethod(form, "TimerPhaseStepTimer", Qt::DirectConnection); }},
      {"slow-loop timer", 1,
       [&] { QMetaObject::invokeMethod(form, "TimerSlowLoopTimer", Qt::DirectConnection); }},
      {"events", 6,
       [&] {
         if (pick(4) == 0) {
           QTest::qWait(1 + pick(15));
         } else {
           QCoreApplication::processEvents();
         }
       }},
  };
  int totalWeight = 0;
  for (const Action& a : table) totalWeight += a.weight;

  // Slow plans use the duration of the moment; start from a short one.
  spin->setValue(5);

  QElapsedTimer clock;
  clock.start();
  std::vector<int> counts(table.size(), 0);
  std::vector<qint64> nanos(table.size(), 0);  // time spent per kind of action
  int openActions = 0;                         // actions after which the device was open
  for (int i = 0; i < actions; ++i) {
    int r = pick(totalWeight);
    size_t k = 0;
    while (r >= table[k].weight) r -= table[k++].weight;
    watchdog.Began(i, table[k].name);
    // A user's click goes to the active window; after a box has closed the offscreen platform
    // may leave none active, and focus changes would then pass without their events.
    if (QApplication::activeWindow() != form) QApplication::setActiveWindow(form);
    const qint64 began = clock.nsecsElapsed();
    table[k].run();
    ++counts[k];
    QCoreApplication::processEvents();
    nanos[k] += clock.nsecsElapsed() - began;
    if (form->outputRun().deviceOpen()) ++openActions;
    ASSERT_FALSE(HasFailure()) << "at action " << i << " (" << table[k].name << ")";
  }
  for (size_t k = 0; k < table.size(); ++k) {
    std::printf("%6d %8.1f ms  %s\n", counts[k], nanos[k] / 1e6, table[k].name);
  }
  std::printf("%d modal boxes answered, device open after %d actions, %.1f s\n",
              answerer.answered(), openActions, clock.elapsed() / 1000.0);
  // A device that never opens would leave most of the window's output paths untried.
  EXPECT_GT(openActions, actions / 20) << "is the ALSA file device reachable?";

  // Save As leaves only whole files under the chosen names: no temporary file of a cancelled or
  // failed export, and every file a complete RIFF whose sizes agree with its length.
  const QFileInfoList saved = QDir(saveFolder_).entryInfoList(QDir::Files | QDir::Hidden);
  EXPECT_FALSE(saved.isEmpty());
  for (const QFileInfo& f : saved) {
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^signal-[0-3]\\.wav$")).match(f.fileName()).hasMatch())
        << f.fileName().toStdString();
    QFile file(f.absoluteFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(12);
    ASSERT_EQ(head.size(), 12);
    EXPECT_EQ(head.left(4), QByteArray("RIFF"));
    EXPECT_EQ(head.mid(8, 4), QByteArray("WAVE"));
    const auto* b = reinterpret_cast<const unsigned char*>(head.constData());
    const qint64 riffSize = b[4] | (b[5] << 8) | (b[6] << 16) | (qint64{b[7]} << 24);
    EXPECT_EQ(riffSize + 8, f.size()) << f.fileName().toStdString();
    // And a real reader takes it as 16-bit stereo at 44100 Hz.
    QProcess soxi;
    soxi.start(QStringLiteral("soxi"), {QStringLiteral("-r"), f.absoluteFilePath()});
    ASSERT_TRUE(soxi.waitForFinished(10000));
    EXPECT_EQ(soxi.exitCode(), 0) << soxi.readAllStandardError().toStdString();
    EXPECT_EQ(soxi.readAllStandardOutput().trimmed(), QByteArray("44100"));
  }

  // Stop (when running, or preparing a start's signal) the way a user does, then close the
  // window with its Exit button.
  watchdog.Began(actions, "final stop");
  if (form->outputRun().running() || form->outputRun().preparing()) UserClick(startStop);
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->outputRun().running());
  EXPECT_FALSE(form->outputRun().preparing());
  // Focus on the Exit button first: a field left with an unfinished text corrects it then, and
  // the corrected text is what the window shows when it closes.
  auto* exitButton = w.Find<QAbstractButton>("btnExit");
  QApplication::setActiveWindow(form);
  exitButton->setFocus(Qt::MouseFocusReason);
  QCoreApplication::processEvents();
  const Shown before = ShownBy(w);
  watchdog.Began(actions + 1, "exit");
  UserClick(exitButton);
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->outputRun().deviceOpen());
  window.reset();  // destruction saves the settings; the dialogs' controls store themselves

  // Both files, read as stored.
  const SettingsStore store;
  EXPECT_EQ(QFileInfo(store.Location()).fileName(), QStringLiteral("Tessimar.conf"));
  EXPECT_EQ(store.ReadInt(Setting::FrequencyRange), before.frequencyRange);
  EXPECT_EQ(store.ReadInt(Setting::SweepMode), before.sweepMode);
  EXPECT_EQ(store.ReadInt(Setting::SweepSpeed), before.sweepSpeed);
  EXPECT_EQ(store.ReadInt(Setting::Channels), before.channels);
  EXPECT_EQ(store.ReadInt(Setting::SweepSeconds), before.sweepSeconds);
  EXPECT_EQ(store.ReadBool(Setting::OctaveMarker), before.octaveMarker);
  EXPECT_EQ(store.ReadBool(Setting::LeftOn), before.leftOn);
  EXPECT_EQ(store.ReadBool(Setting::RightOn), before.rightOn);
  EXPECT_EQ(store.ReadBool(Setting::Declick), before.declick);
  EXPECT_EQ(store.ReadBool(Setting::RHStriggerOP), before.trigger);
  EXPECT_EQ(store.ReadInt(Setting::LeftLevel), before.leftLevel);
  EXPECT_EQ(store.ReadInt(Setting::RightLevel), before.rightLevel);
  if (before.rangeIndex == ItemOfFrequencyRange(FrequencyRange::kCustom)) {
    EXPECT_EQ(store.ReadInt(Setting::UserF1), before.f1);
    EXPECT_EQ(store.ReadInt(Setting::UserF2), before.f2);
  }
  QSettings own(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmoor"),
                ExecutableBaseName());
  EXPECT_EQ(QFileInfo(own.fileName()).fileName(), ExecutableBaseName() + QStringLiteral(".conf"));
  EXPECT_EQ(own.value(QStringLiteral("PhaseStepped")).toInt(), before.phaseStepped ? 1 : 0);
  EXPECT_EQ(own.value(QStringLiteral("PhaseStep")).toInt(), before.phaseStep);
  EXPECT_EQ(own.value(QStringLiteral("PhaseStepPeriod")).toInt(), before.phaseStepPeriod);

  // A new window made from them shows the same state.
  watchdog.Began(actions + 2, "reload");
  {
    Window again;
    const Shown after = ShownBy(again);
    EXPECT_EQ(after.frequencyRange, before.frequencyRange);
    EXPECT_EQ(after.sweepMode, before.sweepMode);
    EXPECT_EQ(after.sweepSpeed, before.sweepSpeed);
    EXPECT_EQ(after.channels, before.channels);
    EXPECT_EQ(after.sweepSeconds, std::clamp(before.sweepSeconds, 5, 3600));
    EXPECT_EQ(after.octaveMarker, before.octaveMarker);
    EXPECT_EQ(after.leftOn, before.leftOn);
    EXPECT_EQ(after.rightOn, before.rightOn);
    EXPECT_EQ(after.declick, before.declick);
    EXPECT_EQ(after.trigger, before.trigger);
    // Outside "Independent" the bars are locked: restoring the right level moves the left one.
    EXPECT_EQ(after.rightLevel, before.rightLevel);
    EXPECT_EQ(after.leftLevel, before.channels == 2 ? before.leftLevel : before.rightLevel);
    if (before.rangeIndex == ItemOfFrequencyRange(FrequencyRange::kCustom)) {
      EXPECT_EQ(after.edtF1, QString::number(before.f1));
      EXPECT_EQ(after.edtF2, QString::number(before.f2));
    }
    EXPECT_EQ(after.phaseStepped, before.phaseStepped);
    EXPECT_EQ(after.phaseStep, before.phaseStep);
    EXPECT_EQ(after.phaseStepPeriod, before.phaseStepPeriod);
    again.form->close();
  }
}

}  // namespace
}  // namespace tessimar::app
