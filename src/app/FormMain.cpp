// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's life (creation, first showing, close, destruction) and the handlers of its
// controls. The controls themselves are built in FormMainLayout.cpp.
#include "app/FormMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMetaObject>
#include <QScreen>
#include <QSessionManager>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "Resources.h"
#include "app/AppTitle.h"
#include "app/ElidedLabel.h"
#include "app/FrequencyFieldText.h"
#include "app/MessageBoxes.h"
#include "app/OutputDeviceMenu.h"
#include "app/RadioGroup.h"
#include "app/SettingsStore.h"
#include "app/SignalWindow.h"
#include "app/SpinEdit.h"
#include "app/StartStopButton.h"
#include "app/TerminationSignals.h"
#include "app/TestSignalMenu.h"
#include "app/WaveSaveAs.h"
#include "buildinfo/BuildInfo.h"
#include "dialogs/AboutBoxForm.h"
#include "dialogs/FormSetPhaseStep.h"
#include "persist/SettingsFileGuard.h"
#include "persist/TqmCheckBox.h"
#include "persist/TqmUpDown.h"
#include "synth/Aliasing.h"
#include "synth/Captions.h"
#include "synth/FineValue.h"
#include "synth/FrequencyRange.h"
#include "synth/Level.h"
#include "synth/ManualFrequency.h"
#include "synth/SampleFormat.h"
#include "synth/SettingsDefaults.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"
#include "synth/ToneTable.h"

namespace tessimar::app {

namespace {

void SetEnabled(std::initializer_list<QWidget*> widgets, bool enabled) {
  for (QWidget* w : widgets) {
    w->setEnabled(enabled);
  }
}

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The trigger option's caution (shown each time the box becomes checked).
const QString kTriggerWarning = QStringLiteral(
    "Caution: the trigger option adds a very loud 2 kHz burst to the right channel ahead of "
    "every fast sweep.\r"
    "It is meant only for triggering an oscilloscope. Do not send it to loudspeakers or "
    "headphones.");

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------------------------

FormMain::FormMain(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      store_(std::make_unique<SettingsStore>()),
      saveAs_(std::make_unique<WaveSaveAs>(this)) {
  setObjectName(QStringLiteral("FormMain"));
  device_ = std::make_unique<audio::SoundOutput>([this] { ReportsQueued(); });
  run_ =
      std::make_unique<output::OutputRun>(g_, *this, *device_, this);  // the window tunes "Manual"
  reportTimer_ = new QTimer(this);
  reportTimer_->setSingleShot(true);
  connect(reportTimer_, &QTimer::timeout, this, &FormMain::DispatchDeviceReports);
  BuildMenus();
  BuildControls();
  layout()->setSizeConstraint(QLayout::SetFixedSize);  // no resizing, no maximising
  // A settings file that cannot be used, or a write that failed, is told in the status line
  // (and on standard error) while the window lives.
  SetSettingsProblemListener([this](const QString& text) { ShowStatusNote(text); });
  // The stored output device, now that the status line can tell when it is gone.
  ApplyStoredOutputDevice();
  ApplyStoredInputDevice();

  // The end of a session is the end Exit gives: a signal, or the session manager's quit, stops
  // the output and saves; its commit saves.
  termination_ = new TerminationSignals(this);
  connect(termination_, &TerminationSignals::Received, this, &FormMain::EndSession);
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(gui, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { SaveAllSettings(); });
    connect(gui, &QCoreApplication::aboutToQuit, this, [this] {
      close();
      SaveAllSettings();
    });
  }

  // Caption with the file version; the application's title (message boxes) follows it.
  const QString caption =
      QStringLiteral("Audio Tessimar - Version ") + QString::fromLatin1(buildinfo::kFileVersion);
  setWindowTitle(caption);
  SetApplicationTitle(caption);
  setWindowIcon(resources::ProgramIcon());

  // Both level bars go from 0 dB to levelSteps dB below full scale.
  levelSteps_ = defaults::kLevelSteps;
  tkbLeftLevel->setMaximum(levelSteps_);
  tkbRightLevel->setMaximum(levelSteps_);
  ApplyLevelRange();  // tenths of a dB down to -120 dB in a format that allows them

  // The level scale beside the bars (needs their final range).
  CreateLevelScale();

  // Buffers, headers and tables belong to g_ (allocated with it, fixed for its life); the
  // first plan is 180 steps of 250 ms. The used gains start at -1, which no gain takes, so the
  // first level check always finds a change.
  g_.selection.stepMillis = 250;
  sweepMillis_ = 45000;
  g_.selection.stepCount = sweepMillis_ / g_.selection.stepMillis;
  g_.leftTableValid = false;
  g_.rightTableValid = false;
  g_.pinkNoise = nullptr;
  g_.selection.lockFrequencies = true;
  g_.leftGainUsed = -1.0L;
  g_.rightGainUsed = -1.0L;
  g_.selection.channelMode = ChannelMode::kInPhase;
  g_.selection.waveform = WaveformOfItem(RadioGroupWaveform->ItemIndex());
  g_.selection.declick = chkDeclick->isChecked();
  g_.selection.trigger = chkTrigger->isChecked();

  // The window takes its place before the settings are read: a stored trigger setting shows its
  // caution from here, and a box is centred over its parent's place.
  PlaceOnScreen();

  // The stored settings, each into its control in turn (running that control's handler when
  // the value changes, so the order matters: the custom pair before the range that copies it).
  ReadCreateSettings();
  RadioGroupWaveform->SetItemIndex(store_->ReadInt(Setting::Waveform));
  chkLockFrequencies->setChecked(store_->ReadBool(Setting::LockFrequencies));

  // The Start/Stop button's lamps; a picture that cannot be loaded leaves no glyph.
  ledOffGlyph_ = resources::LedOffGlyph();
  ledOnGlyph_ = resources::LedOnGlyph();
  BitBtnStartStop->setText(QStringLiteral("&Start   "));
  BitBtnStartStop->SetGlyph(ledOffGlyph_);

  g_.run.stopping = false;
  g_.run.running = false;

  UpdateLevels();  // gains and level texts; arms the level timer

  // The manual bars' frequency labels two points larger than their end labels.
  QFont larger = lblFMinL->font();
  larger.setPointSizeF(larger.pointSizeF() + 2.0);
  lblFLeft->setFont(larger);
  lblFRight->setFont(larger);
  PlaceFrequencyLabels();

  // The phase-stepped box loads its own stored state, without running any handler.
  LoadPersistedControls(this);
  TimerPhaseStep->start();

  PlaceOnScreen();
}

void FormMain::PlaceOnScreen() {
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void FormMain::ReadCreateSettings() {
  for (const Setting s : kCreateReadOrder) {
    switch (s) {
      case Setting::UserF1: g_.selection.userF1 = store_->ReadInt(s); break;
      case Setting::UserF2: g_.selection.userF2 = store_->ReadInt(s); break;
      case Setting::FrequencyRange: grpFrequencyRange->SetItemIndex(store_->ReadInt(s)); break;
      case Setting::SweepMode: grpSweepMode->SetItemIndex(store_->ReadInt(s)); break;
      case Setting::Channels: grpChannels->SetItemIndex(store_->ReadInt(s)); break;
      case Setting::SweepSeconds:
        spnDuration->setValue(store_->ReadInt(s));  // clamped to 5..3600
        break;
      case Setting::OctaveMarker: chkOctaveMarker->setChecked(store_->ReadBool(s)); break;
      case Setting::LeftOn: chkLeft->setChecked(store_->ReadBool(s)); break;
      case Setting::RightOn: chkRight->setChecked(store_->ReadBool(s)); break;
      case Setting::LeftLevel:
        tkbLeftLevel->setValue(StoredLevelPosition(s));  // clamped to the bar's range
        break;
      case Setting::RightLevel: tkbRightLevel->setValue(StoredLevelPosition(s)); break;
      case Setting::Declick: chkDeclick->setChecked(store_->ReadBool(s)); break;
      case Setting::RHStriggerOP: chkTrigger->setChecked(store_->ReadBool(s)); break;
      case Setting::SweepSpeed:  // read when the window is first shown
      case Setting::Waveform:    // read after these thirteen
      case Setting::LockFrequencies:
      case Setting::LeftFrequencyBar:  // read after the sweep speed, which moves the bars
      case Setting::RightFrequencyBar: break;
    }
  }
}

void FormMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void FormMain::FormShow() {
  QPalette palette = LabelOutputdB->palette();
  palette.setColor(QPalette::WindowText, QColor(0, 128, 0));
  LabelOutputdB->setPalette(palette);

  // The item lists. The channel items are the same texts the window was built with, so the
  // selection read from the settings stays.
  QStringList speeds;
  for (const SpeedTraits& speed : kSpeedModes) {
    if (!speed.testSignal) speeds << ToQString(speed.item);  // test signals: TestSignalMenu
  }
  grpSweepSpeed->SetItems(speeds);
  QStringList channels;
  for (const auto item : kChannelItems) {
    channels << ToQString(item);
  }
  grpChannels->SetItems(channels);
  WatchSweepSpeedItems();
  SetTabOrder();

  // The stored sweep speed (runs grpSweepSpeedClick unless it stays at none).
  grpSweepSpeed->SetItemIndex(store_->ReadInt(Setting::SweepSpeed));
  // The manual bars where they were left, under "Manual" only: choosing any speed puts them at
  // their start place, so a position kept from another mode would mean nothing. Each move runs
  // its handler (frequency label, lock rule), left first.
  if (FindSpeed(g_.selection.speedMode) != nullptr &&
      FindSpeed(g_.selection.speedMode)->manualBars) {
    for (const auto& [bar, s] : {std::pair{tkbLeftFrequency, Setting::LeftFrequencyBar},
                                 std::pair{tkbRightFrequency, Setting::RightFrequencyBar}}) {
      const int32_t position = store_->ReadInt(s);
      if (position >= 1) bar->setValue(position);  // clamped to the bar's range
    }
  }
  // Then the stored test signal, if any, in its place.
  testSignals_->Load(*store_);
  if (testSignals_->chosen()) TestSignalChange();

  if (phaseStepDialog_ != nullptr) {
    TimerPhaseStep->setInterval(phaseStepDialog_->GetPhaseStepPeriod() * 1000);
  }

  // The trigger burst's table (one sine cycle at 0.75) is the generator's own, made with it.
}

// ---------------------------------------------------------------------------------------------
// Close and destruction
// ---------------------------------------------------------------------------------------------

void FormMain::closeEvent(QCloseEvent* event) {
  // The window leaves the screen first, and the window system is told at once: the stop of the
  // output (which may wait for the device), the saves and the program's teardown then happen
  // out of sight instead of under a window that looks hung. No restart may come in between.
  TimerSlowLoop->stop();
  if (signalWindow_ != nullptr) signalWindow_->close();
  hide();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  run_->StopOutput();
  g_.run.stopping = true;
  TimerSlowLoop->stop();
  event->accept();
}

FormMain::~FormMain() {
  g_.run.stopping = true;
  // The signal window goes first, its place saved, while the run it watches still exists.
  if (signalWindow_ != nullptr) {
    signalWindow_->close();
    run_->SetSubmitTap(nullptr);
    delete signalWindow_;
    signalWindow_ = nullptr;
  }
  // The close has stopped output; a window destroyed without being closed stops it here.
  run_->StopOutput();
  if (!store_->Save(CurrentSettings()).isEmpty() || !testSignals_->Store(*store_).isEmpty()) {
    ReportSettingsProblem(
        QStringLiteral("The settings could not be saved to %1.").arg(store_->Location()));
  }
  // The persisted controls store themselves after this, with the window's status line gone:
  // what they report goes to standard error only.
  SetSettingsProblemListener({});
  // The controls outlive the generator and the output run (they go with the QWidget base):
  // nothing they do while being taken down may reach a handler.
  for (QObject* child : findChildren<QObject*>()) {
    QObject::disconnect(child, nullptr, this, nullptr);
  }
}

void FormMain::btnExitClick() { close(); }
void FormMain::FileExitClick() { close(); }

void FormMain::EndSession() {
  close();  // stops the output; the settings are saved when the program entry destroys the window
  // An open modal box would keep its own loop (and the program) going: every loop ends now.
  QCoreApplication::exit(0);
}

void FormMain::SaveAllSettings() {
  if (!store_->Save(CurrentSettings()).isEmpty()) {
    ReportSettingsProblem(
        QStringLiteral("The settings could not be saved to %1.").arg(store_->Location()));
  }
  for (TqmCheckBox* box : findChildren<TqmCheckBox*>()) box->Flush();
  for (TqmUpDown* upDown : findChildren<TqmUpDown*>()) upDown->Flush();
}

// ---------------------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------------------

SavedSettings FormMain::CurrentSettings() const {
  SavedSettings v;
  v.frequencyRange = grpFrequencyRange->ItemIndex();
  v.sweepMode = grpSweepMode->ItemIndex();
  v.sweepSpeed = grpSweepSpeed->ItemIndex();
  v.channels = grpChannels->ItemIndex();
  v.sweepSeconds = spnDuration->TextValue();
  v.octaveMarker = chkOctaveMarker->isChecked();
  v.leftOn = chkLeft->isChecked();
  v.rightOn = chkRight->isChecked();
  v.declick = chkDeclick->isChecked();
  v.trigger = chkTrigger->isChecked();
  v.leftLevel = WholeLevelDb(tkbLeftLevel);
  v.rightLevel = WholeLevelDb(tkbRightLevel);
  // Tenths as versions before the hundredths read them (halves to the quieter tenth).
  v.leftLevelHundredths = LevelHundredths(tkbLeftLevel);
  v.rightLevelHundredths = LevelHundredths(tkbRightLevel);
  v.leftLevelTenths = (v.leftLevelHundredths + 5) / 10;
  v.rightLevelTenths = (v.rightLevelHundredths + 5) / 10;
  v.rangeIndex = ItemOfFrequencyRange(g_.selection.rangeIndex);
  v.f1 = g_.selection.f1;
  v.f2 = g_.selection.f2;
  v.waveform = RadioGroupWaveform->ItemIndex();
  v.lockFrequencies = chkLockFrequencies->isChecked();
  v.leftFrequencyBar = tkbLeftFrequency->value();
  v.rightFrequencyBar = tkbRightFrequency->value();
  return v;
}

bool FormMain::SaveSettings() {
  QString error = store_->Save(CurrentSettings());
  if (error.isEmpty()) error = testSignals_->Store(*store_);
  if (!error.isEmpty()) {
    ReportSettingsProblem(
        QStringLiteral("The settings could not be saved to %1.").arg(store_->Location()));
    ShowWarning(this, ApplicationTitle(), error);
    return false;
  }
  if (g_.selection.rangeIndex == FrequencyRange::kCustom) {
    g_.selection.userF1 = g_.selection.f1;
    g_.selection.userF2 = g_.selection.f2;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Sweep selection
// ---------------------------------------------------------------------------------------------

void FormMain::grpSweepSpeedClick() {
  const QString text = grpSweepSpeed->ItemText(grpSweepSpeed->ItemIndex());
  const QByteArray utf8 = text.toUtf8();
  if (const std::optional<SpeedMode> code =
          SpeedModeFromItemText(std::string_view(utf8.constData(), utf8.size()))) {
    g_.selection.speedMode = *code;
  } else if (applyingTestSignal_) {
    g_.selection.speedMode = kFastStepped;  // no sweep speed selected: the initial code
  }
  // A test signal from its menu plays in place of the sweep speed; choosing a sweep speed
  // in the group ends it.
  if (testSignals_ == nullptr) {
    // Not built yet: nothing to end.
  } else if (!applyingTestSignal_) {
    testSignals_->Choose(std::nullopt);
  } else if (const std::optional<SpeedMode> signal = testSignals_->chosen()) {
    g_.selection.speedMode = *signal;
  }
  // The signal's own parameters (a sweep speed has none of them); a refusal is shown at Start.
  if (const std::string problem = ApplyChosenSignalParameters(); !problem.empty()) {
    ShowStatusNote(ToQString(problem));
  }
  // A code no row has (never stored by the window) shows and enables nothing of its own.
  const SpeedTraits* found = FindSpeed(g_.selection.speedMode);
  const SpeedTraits speed = found != nullptr ? *found : SpeedTraits{};
  const bool slow = speed.kind == SpeedKind::kPlanned;
  const bool manual = speed.manualBars;
  edtF1->setVisible(speed.usesF1);
  edtF2->setVisible(speed.usesF2);
  chkDeclick->setEnabled(speed.fastSweep);
  chkTrigger->setEnabled(chkDeclick->isEnabled());
  spnDuration->setEnabled(slow);
  chkOctaveMarker->setEnabled(slow);
  lblLastMarker->setEnabled(slow);
  SetEnabled({tkbLeftFrequency, tkbRightFrequency, chkLockFrequencies, lblFMinL, lblFMinR, lblFMaxL,
              lblFMaxR, lblFLeft, lblFRight},
             manual);

  lblFLeft->setText(edtF1->text());
  lblFRight->setText(edtF1->text());

  if (manual) {
    // A new maximum that pulls a bar's position in runs its change handler, as a move does.
    tkbLeftFrequency->setMaximum(g_.selection.stepCount);
    tkbLeftFrequency->setMinimum(1);
    tkbLeftFrequency->setSingleStep(1);
    tkbLeftFrequency->setPageStep(10 * tkbLeftFrequency->singleStep());
    tkbRightFrequency->setMaximum(tkbLeftFrequency->maximum());
    tkbRightFrequency->setMinimum(1);
    tkbRightFrequency->setSingleStep(1);
    tkbRightFrequency->setPageStep(10);
  }
  tkbLeftFrequency->setValue(tkbLeftFrequency->maximum());
  tkbRightFrequency->setValue(tkbRightFrequency->maximum());

  // A test signal plays in place of the group's choice, which then shows no item; the label
  // names what plays.
  grpSweepSpeed->SetAside(speed.testSignal);
  lblFnow->setText(speed.testSignal ? ToQString(TestSignalCaption(g_.selection))
                                    : ToQString(LowerAsciiLetters(
                                          std::string_view(utf8.constData(), utf8.size()))));
  g_.run.nudgeDirection = 2;
  UpdateAliasNote();  // the mode decides which of F1 and F2 are played
  run_->RestartIfRunning();
}

void FormMain::TestSignalChange() {
  applyingTestSignal_ = true;
  grpSweepSpeedClick();
  applyingTestSignal_ = false;
}

void FormMain::grpFrequencyRangeClick() {
  const int index = grpFrequencyRange->ItemIndex();
  g_.selection.rangeIndex = FrequencyRangeOfItem(index);
  if (index < 0 || index >= static_cast<int>(kFrequencyRanges.size())) {
    g_.selection.f1 = kNoRangeF1;
    g_.selection.f2 = kNoRangeF2;
  } else if (g_.selection.rangeIndex == FrequencyRange::kCustom) {
    g_.selection.f1 = g_.selection.userF1;
    g_.selection.f2 = g_.selection.userF2;
  } else {
    g_.selection.f1 = kFrequencyRanges[static_cast<std::size_t>(index)].f1;
    g_.selection.f2 = kFrequencyRanges[static_cast<std::size_t>(index)].f2;
  }
  edtF1->setText(QString::number(g_.selection.f1));
  edtF2->setText(QString::number(g_.selection.f2));
  if (index >= 0 && index < static_cast<int>(kFrequencyRanges.size())) {
    lblFnow->setText(ToQString(kFrequencyRanges[static_cast<std::size_t>(index)].nowText));
  }
  run_->RestartIfRunning();
}

void FormMain::grpSweepModeClick() {
  const QString text = grpSweepMode->ItemText(grpSweepMode->ItemIndex());
  if (text == QLatin1String("Linear")) {
    g_.selection.sweepLinear = true;
  } else if (text == QLatin1String("Log")) {
    g_.selection.sweepLinear = false;
  }
  const QByteArray utf8 = text.toUtf8();
  lblFnow->setText(ToQString(LowerAsciiLetters(std::string_view(utf8.constData(), utf8.size()))));
  run_->RestartIfRunning();
}

void FormMain::grpChannelsClick() {
  g_.selection.channelMode = ChannelModeOfItem(grpChannels->ItemIndex());
  g_.leftTableValid = false;
  g_.rightTableValid = false;
}

void FormMain::RadioGroupWaveformClick() {
  g_.selection.waveform = WaveformOfItem(RadioGroupWaveform->ItemIndex());
  g_.leftTableValid = false;
  g_.rightTableValid = false;
}

void FormMain::edtF1Change() {
  lblFMinR->setText(edtF1->text());
  lblFMinL->setText(edtF1->text());
  UpdateAliasNote();
}

void FormMain::edtF2Change() {
  lblFMaxR->setText(edtF2->text());
  lblFMaxL->setText(edtF2->text());
  UpdateAliasNote();
}

void FormMain::UpdateAliasNote() {
  const SpeedTraits* speed = FindSpeed(g_.selection.speedMode);
  if (speed == nullptr || edtF1 == nullptr || edtF2 == nullptr) return;
  QStringList parts;
  // The texts as a start reads them; a text a start would replace by its fallback, or a number
  // beyond 32 bits (refused at the start), plays nothing to warn of.
  const int32_t rate = g_.selection.format.sampleRate;
  const auto heard = [&parts, this, rate](const char* name, const QLineEdit* edit,
                                          int32_t fallback) {
    const FrequencyFieldText text =
        SplitFrequencyText(edit->text().toStdString(), g_.selection.format);
    const ParsedFrequency f = ParseFrequencyText(text.wholeText, fallback);
    const long double hz = f.hz + static_cast<long double>(text.millis) / kFrequencyMillisPerHz;
    if (f.fellBack || f.outOfRange || hz <= rate / 2) return;
    const QString typed = QString::fromStdString(
        ScaledDecimalText(int64_t{f.hz} * kFrequencyMillisPerHz + text.millis, 3));
    parts << QStringLiteral("%1 %2 Hz is heard as %3 Hz")
                 .arg(QLatin1String(name), typed)
                 .arg(static_cast<qlonglong>(std::llround(
                     rate == kSampleRate ? HeardFrequency(hz) : HeardFrequencyAt(hz, rate))));
  };
  if (speed->usesF1) heard("F1", edtF1, kF1Fallback);
  if (speed->usesF2) heard("F2", edtF2, kF2Fallback);
  if (!parts.isEmpty()) {
    aliasNote_ = QStringLiteral("Above %1 Hz: ").arg(rate / 2) + parts.join(QStringLiteral(", "));
    ShowStatusNote(aliasNote_);
  } else if (!aliasNote_.isEmpty()) {
    // Only the alias note is taken back; a note of another kind stays.
    if (lblStatusNote->text() == aliasNote_) ShowStatusNote(QString());
    aliasNote_.clear();
  }
}

void FormMain::ShowStatusNote(const QString& text) { lblStatusNote->setText(text); }

// ---------------------------------------------------------------------------------------------
// Levels, options, timers
// ---------------------------------------------------------------------------------------------

void FormMain::UpdateLevels() {
  g_.selection.leftGain = 0.0L;
  g_.selection.rightGain = 0.0L;
  if (chkLeft->isChecked()) {
    g_.selection.leftGain = fineLevels_ ? LevelHundredthsToGain(tkbLeftLevel->value())
                                        : LevelToGain(tkbLeftLevel->value());
    lblLeftLevel->setText(LevelText(tkbLeftLevel));
  } else {
    lblLeftLevel->setText(QStringLiteral("Off"));
  }
  if (chkRight->isChecked()) {
    g_.selection.rightGain = fineLevels_ ? LevelHundredthsToGain(tkbRightLevel->value())
                                         : LevelToGain(tkbRightLevel->value());
    lblRightLevel->setText(LevelText(tkbRightLevel));
  } else {
    lblRightLevel->setText(QStringLiteral("Off"));
  }
  ShowLevelUnits();
  // Arming an armed timer keeps its countdown: changes within one second share one firing.
  if (!TimerLevelChg->isActive()) {
    TimerLevelChg->start();
  }
}

void FormMain::tkbLeftLevelChange() {
  if (g_.selection.channelMode != ChannelMode::kIndependent &&
      tkbRightLevel->value() != tkbLeftLevel->value()) {
    tkbRightLevel->setValue(tkbLeftLevel->value());
  }
  UpdateLevels();
}

void FormMain::tkbRightLevelChange() {
  if (g_.selection.channelMode != ChannelMode::kIndependent &&
      tkbLeftLevel->value() != tkbRightLevel->value()) {
    tkbLeftLevel->setValue(tkbRightLevel->value());
  }
  UpdateLevels();
}

void FormMain::chkLeftClick() { UpdateLevels(); }

void FormMain::TimerLevelChgTimer() {
  TimerLevelChg->stop();
  lblFnow->setText(QString());
  // A test signal playing on is still named (a restart below names it anew).
  const SpeedTraits* speed = FindSpeed(g_.selection.speedMode);
  if (speed != nullptr && speed->testSignal && run_->running()) {
    lblFnow->setText(ToQString(TestSignalCaption(g_.selection)));
  }
  bool changed = false;
  if (g_.leftGainUsed != g_.selection.leftGain) {
    g_.leftTableValid = false;
    changed = true;
  }
  if (g_.rightGainUsed != g_.selection.rightGain) {
    g_.rightTableValid = false;
    changed = true;
  }
  if (changed) {
    RestartOrRefuseSignalParameters();
  }
}

void FormMain::chkDeclickClick() {
  g_.selection.declick = chkDeclick->isChecked();
  run_->RestartIfRunning();
}

void FormMain::chkTriggerClick() {
  g_.selection.trigger = chkTrigger->isChecked();
  if (chkTrigger->isChecked()) {
    ShowMessage(this, kTriggerWarning);
  }
}

void FormMain::CheckBoxPhaseSteppedContextPopup() {
  if (phaseStepDialog_ == nullptr) {
    return;
  }
  if (phaseStepDialog_->ShowModal() == kModalResultOk) {
    TimerPhaseStep->setInterval(phaseStepDialog_->GetPhaseStepPeriod() * 1000);
    SetPhases(g_.run, 0, 0);
  }
}

void FormMain::TimerPhaseStepTimer() {
  if (CheckBoxPhaseStepped->isChecked() && phaseStepDialog_ != nullptr) {
    g_.run.pendingPhaseStep = phaseStepDialog_->GetPhaseStep();
  }
}

void FormMain::TimerSlowLoopTimer() {
  TimerSlowLoop->stop();
  BitBtnStartStopClick();
}

// ---------------------------------------------------------------------------------------------
// Manual frequency bars
// ---------------------------------------------------------------------------------------------

class FormMain::Bars final : public ManualBarPair {
 public:
  Bars(FormMain& w, bool own) : w_(w), own_(own) {}
  TrackBarState Bar(bool left) const override {
    const QSlider* s = left ? w_.tkbLeftFrequency : w_.tkbRightFrequency;
    return {s->minimum(), s->maximum(), s->value()};
  }
  bool MoveBar(bool left, int32_t position) override {
    if (!own_) return false;
    (left ? w_.tkbLeftFrequency : w_.tkbRightFrequency)->setValue(position);  // runs its handler
    return true;
  }
  void FrequencyShown(bool left, long double hz) override {
    if (own_) (left ? w_.lblFLeft : w_.lblFRight)->setText(ToQString(FrequencyCaption(hz)));
  }

 private:
  FormMain& w_;
  bool own_ = false;
};

void FormMain::tkbLeftFrequencyChange() {
  Bars bars(*this, true);
  ManualBarChanged(g_, bars, true);
}

void FormMain::tkbRightFrequencyChange() {
  Bars bars(*this, true);
  ManualBarChanged(g_, bars, false);
}

void FormMain::chkLockFrequenciesClick() {
  g_.selection.lockFrequencies = chkLockFrequencies->isChecked();
}

void FormMain::ApplyManualFrequencies(Generator& g) {
  Bars bars(*this, &g == &g_);
  ApplyManualBars(g, bars);
}

// ---------------------------------------------------------------------------------------------
// Output, menus
// ---------------------------------------------------------------------------------------------

void FormMain::BitBtnStartStopClick() {
  if (!run_->running() && (RefuseUnplayableFormat() || RefuseSignalParameters())) return;
  run_->Toggle();
}

void FormMain::BitBtnStartStopNudge(int direction) { run_->Nudge(direction == 0); }

void FormMain::FileSaveAsClick() {
  if (RefuseSignalParameters()) return;
  // A start's signal being made off this thread may draw from the program's noise, as Save As
  // does: the file is made once it is ready.
  while (run_->preparationBusy()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  saveAs_->Run(g_, ReadStartInputs(), this);
}

void FormMain::HelpAboutClick() {
  if (aboutBox_ != nullptr) {
    aboutBox_->ShowModal();
  }
}

// --- output::OutputOwner ---

void FormMain::RunStarted() {
  if (!goneDevice_.isEmpty()) {
    NoteMissingDevice(goneDevice_);
    goneDevice_.clear();
  }
  ShowPlayingDevice(true);
  // A test signal has no frequency that moves: the label names it for as long as it plays.
  const SpeedTraits* speed = FindSpeed(g_.selection.speedMode);
  if (speed != nullptr && speed->testSignal) {
    lblFnow->setText(ToQString(TestSignalCaption(g_.selection)));
    lblFnow->show();
  }
  BitBtnStartStop->SetGlyph(ledOnGlyph_);
  BitBtnStartStop->setText(QStringLiteral("&Stop   "));
}

void FormMain::RunStopped() {
  playingOn_.clear();  // the next open plays where the run's device id says
  ShowPlayingDevice(false);
  lblFnow->hide();
  BitBtnStartStop->setText(QStringLiteral("&Start   "));
  BitBtnStartStop->SetGlyph(ledOffGlyph_);
  SetEnabled({grpChannels, grpOctaveMarkers, grpFrequencyRange, grpSweepMode, grpSweepSpeed}, true);
  chkOctaveMarker->setEnabled(lblLastMarker->isEnabled());
  SetEnabled(
      {edtF1, edtF2, tkbLeftLevel, tkbRightLevel, lblLeftLevel, lblRightLevel, chkLeft, chkRight},
      true);
}

void FormMain::SettingsLocked() {
  SetEnabled({grpChannels, grpOctaveMarkers, chkOctaveMarker, edtF1, edtF2}, false);
}

void FormMain::NowPlaying(std::string_view text, bool visible) {
  lblFnow->setText(ToQString(text));
  lblFnow->setVisible(visible);
  emit FrequencyNowShown(lblFnow->text());
}

void FormMain::MarkerPassed(std::string_view text) { lblLastMarker->setText(DisplayText(text)); }

void FormMain::PlanWarning(std::string_view caption, std::string_view text) {
  ShowWarning(this, ToQString(caption), DisplayText(text));
}

void FormMain::StartRefused(std::string_view text) {
  ShowWarning(this, kWarningCaption, DisplayText(text));
}

void FormMain::OpenFailed(std::string_view text) {
  QString shown = DisplayText(text);
  // The device's own words rarely say which device it was ("No such entity").
  if (!deviceMenu_->chosenName().isEmpty()) {
    shown += QStringLiteral("\nOutput device: \"%1\"").arg(deviceMenu_->chosenName());
  }
  const int32_t serverRate = device_->openServerRate();
  if (serverRate > 0 && serverRate != g_.selection.format.sampleRate &&
      OfferServerRate(serverRate, shown)) {
    return;
  }
  ShowWarning(this, kWarningCaption, shown);
}

void FormMain::RunFailed(std::string_view text) {
  ShowWarning(this, kWarningCaption, DisplayText(text));
}

void FormMain::ArmRestart(bool armed) {
  if (!armed) {
    TimerSlowLoop->stop();
  } else if (!TimerSlowLoop->isActive()) {
    TimerSlowLoop->start();
  }
}

void FormMain::WaitForDevice(int32_t maxMillis) {
  // Sleeps in a nested event loop (timers, input and the device's reports all run in it) until
  // a report arrives or the time is up.
  QEventLoop wait;
  QTimer bound;
  bound.setSingleShot(true);
  connect(&bound, &QTimer::timeout, &wait, &QEventLoop::quit);
  bound.start(std::max<int32_t>(0, maxMillis));
  deviceWait_ = &wait;
  wait.exec();
  deviceWait_ = nullptr;
}

void FormMain::PostToOwner(std::function<void()> done) {
  QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
}

void FormMain::Preparing(bool preparing) {
  if (preparing) {
    BitBtnStartStop->SetGlyph(ledOffGlyph_);
    BitBtnStartStop->setText(QStringLiteral("Preparing...   "));
  } else if (!run_->running()) {
    BitBtnStartStop->setText(QStringLiteral("&Start   "));
  }
}

void FormMain::ReportsQueued() {
  // Any thread. The reports are handled on the window's thread, in order, on a zero-time timer
  // turn rather than inside the posted call: a device that takes buffers as fast as they come
  // (a file device) hands each one back as soon as it is refilled, and handling the reports
  // inside the delivery of posted events would then chain them without end, so that input,
  // timers and the end of a modal dialog's loop never came round.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!reportTimer_->isActive()) reportTimer_->start(0);
      },
      Qt::QueuedConnection);
}

void FormMain::DispatchDeviceReports() {
  // The rest of a long chain of reports on the next turn, after input, timers and paint.
  if (run_->DispatchReports()) reportTimer_->start(0);
  if (audio::StreamMove move; device_->TakeMove(move)) StreamMoved(move);
  if (deviceWait_ != nullptr) {
    deviceWait_->quit();
  }
}

}  // namespace tessimar::app

namespace tessimar::app {

void FormMain::ViewSignalClick() {
  if (signalWindow_ == nullptr) {
    signalWindow_ = new SignalWindow(
        *store_,
        [this] {
          return SignalWindow::Position{run_->running() && run_->deviceOpen(), run_->framesPlayed(),
                                        g_.selection.trigger};
        },
        this);
    connect(signalWindow_, &SignalWindow::shown, this,
            [this] { run_->SetSubmitTap(&signalWindow_->tap()); });
    connect(signalWindow_, &SignalWindow::hidden, this, [this] { run_->SetSubmitTap(nullptr); });
    connect(signalWindow_, &SignalWindow::placeNotSaved, this,
            [this](const QString& error) { ShowStatusNote(error); });
  }
  signalWindow_->show();
  signalWindow_->raise();
  signalWindow_->activateWindow();
}

}  // namespace tessimar::app
