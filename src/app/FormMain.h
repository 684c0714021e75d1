// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: every control of the generator, the one Generator they write, the output run
// that plays it, and the window's life from creation (settings read into the controls) through
// its first showing to the close (output stopped) and destruction (settings saved).
//
// Handlers are named after their control and event and run, as slots, whenever the control's
// value really changes, whether the user or the program changed it. Every widget carries the
// name used here as its objectName, so tests find them with findChild.
#include <QMainWindow>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <string>

#include "app/SettingsStore.h"
#include "audio/SoundOutput.h"
#include "dialogs/SignalParametersDialog.h"
#include "output/OutputRun.h"
#include "synth/Generator.h"
#include "synth/ManualFrequency.h"

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QEventLoop;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QStatusBar;
class QTimer;

namespace tessimar {
class TAboutBoxForm;
class TFormSetPhaseStep;
class TqmCheckBox;
}  // namespace tessimar

namespace tessimar::app {

struct ParameterContext;
class ElidedLabel;
class InputDeviceMenu;
class InputMeterWindow;
class MeasureWindow;
class OutputDeviceMenu;
class OutputFormatMenu;
class RadioGroup;
class SignalWindow;
class TestSignalMenu;
class SpinEdit;
class TerminationSignals;
class StartStopButton;
class WaveSaveAs;

class FormMain : public QMainWindow, public ManualTuning, public output::OutputOwner {
  Q_OBJECT

 public:
  // Builds the window and runs its creation: caption, level scale, settings into the controls,
  // glyphs, levels. A stored trigger setting shows its warning from in here.
  explicit FormMain(QWidget* parent = nullptr);
  // Saves the settings; output has been stopped by the close.
  ~FormMain() override;

  // The dialogs the program entry makes after the window. The phase-step dialog must be set
  // before the window is first shown.
  void SetAboutBox(TAboutBoxForm* about) { aboutBox_ = about; }
  void SetPhaseStepDialog(TFormSetPhaseStep* dialog) { phaseStepDialog_ = dialog; }

  const Generator& generator() const { return g_; }
  output::OutputRun& outputRun() { return *run_; }
  WaveSaveAs& saveAs() { return *saveAs_; }
  // The store the window reads and saves (tests point it elsewhere before creation via HOME).
  const SettingsStore& settings() const { return *store_; }
  // The signal window once View > Signal has made it, else nullptr.
  SignalWindow* signalWindow() const { return signalWindow_; }
  // The input meter once View > Input Meter has made it, else nullptr.
  InputMeterWindow* inputMeter() const { return inputMeter_; }
  // The Measure window once View > Measure has made it, else nullptr.
  MeasureWindow* measureWindow() const { return measureWindow_; }
  // The input chosen in Options > Input Device as SoundInput::Open takes it ("" the default).
  const std::string& inputDeviceId() const { return inputId_; }

  // What the stepped modes read for "Manual": both bar frequencies into g, left first, with the
  // lock rule. On the window's own state it also updates the bars' labels.
  void ApplyManualFrequencies(Generator& g) override;

  // Puts a one-line note into the window's status line (an empty text clears it). A note never
  // blocks: it stays until the next note replaces it.
  void ShowStatusNote(const QString& text);

  // The values SaveSettings writes, as the controls stand now.
  SavedSettings CurrentSettings() const;

  // output::OutputOwner
  // edtF1 and edtF2 as a start reads them (FrequencyFieldText.h): the whole hertz, with their
  // fallbacks, the thousandths beyond them put into the selection's f1Millis/f2Millis (0 in the
  // default format); spnDuration; chkOctaveMarker.
  StartInputs ReadStartInputs() override;
  bool SaveSettings() override;
  void RunStarted() override;  // caption "&Stop   " and the lit lamp
  // lblFnow hidden, caption "&Start   ", lamp off; grpChannels, grpOctaveMarkers,
  // grpFrequencyRange, grpSweepMode, grpSweepSpeed, edtF1, edtF2, both level bars and labels,
  // chkLeft, chkRight enabled; chkOctaveMarker exactly when lblLastMarker is enabled.
  void RunStopped() override;
  // grpChannels, grpOctaveMarkers, chkOctaveMarker, edtF1, edtF2 disabled.
  void SettingsLocked() override;
  void NowPlaying(std::string_view text, bool visible) override;  // lblFnow
  void MarkerPassed(std::string_view text) override;              // lblLastMarker
  void PlanWarning(std::string_view caption, std::string_view text) override;
  void StartRefused(std::string_view text) override;
  void OpenFailed(std::string_view text) override;
  void RunFailed(std::string_view text) override;
  void ArmRestart(bool armed) override;  // TimerSlowLoop (1000 ms, one-shot)
  void WaitForDevice(int32_t maxMillis) override;
  // A looped signal slow to make is made off the window's thread, its done handed back as a
  // queued call;
  // while it is made the button reads "Preparing...   " (a click stops the start) with the lamp
  // off, and File > Save As waits for it.
  bool PreparesOffThread() const override { return true; }
  void PostToOwner(std::function<void()> done) override;
  void Preparing(bool preparing) override;
  // The device's notify (any thread): the reports are handled on the window's thread soon.
  void ReportsQueued();

 signals:
  // lblFnow has been given a frequency by the output run (at a start and for each buffer that
  // begins to play).
  void FrequencyNowShown(const QString& text);

 public slots:
  // Sweep selection.
  void grpSweepSpeedClick();
  void grpFrequencyRangeClick();
  void grpSweepModeClick();
  void grpChannelsClick();
  void RadioGroupWaveformClick();
  void edtF1Change();
  void edtF2Change();
  // Levels, options, timers.
  void UpdateLevels();
  void tkbLeftLevelChange();
  void tkbRightLevelChange();
  void chkLeftClick();
  void TimerLevelChgTimer();
  void chkDeclickClick();
  void chkTriggerClick();
  void CheckBoxPhaseSteppedContextPopup();
  void TimerPhaseStepTimer();
  void TimerSlowLoopTimer();
  // Manual frequency bars.
  void tkbLeftFrequencyChange();
  void tkbRightFrequencyChange();
  void chkLockFrequenciesClick();
  // Output, menus, exit.
  void BitBtnStartStopClick();
  void BitBtnStartStopNudge(int direction);
  void FileSaveAsClick();
  void TestSignalChange();  // the "Test signal" menu (TestSignalMenu.h)
  // Test signal > Parameters...: the chosen signal's parameter dialog; what it takes is stored
  // at once and plays (a running output restarts with it).
  void TestSignalParametersClick();
  void HelpAboutClick();
  // View > Signal: shows the signal window (made at the first use) and hands the output run
  // its tap; the window's hiding takes the tap back.
  void ViewSignalClick();
  void btnExitClick();
  void FileExitClick();
  // A session's end (SIGTERM, SIGHUP, SIGINT): as Exit, then the program's loops end with 0,
  // a modal box's included.
  void EndSession();
  // Both settings files written now, as they stand (the session manager's commit).
  void SaveAllSettings();
  // Options > Output Device: name as the list shows it (empty: the default), id as the device
  // opens it. Stored at once; a running output restarts on the new device.
  void OutputDeviceChosen(const QString& name, const QString& id);
  // Options > Input Device: as Output Device, for the input the meter (and a measurement)
  // records; stored at once under "InputDevice", and an open input meter reads the new input.
  void InputDeviceChosen(const QString& name, const QString& id);
  // View > Input Meter: shows the meter window (made at the first use), which reads the chosen
  // input while it is shown.
  void ViewInputMeterClick();
  // View > Measure...: shows the Measure window (made at the first use). It measures on the
  // chosen output and input, with the window's format, level and channels; it refuses while the
  // window itself plays.
  void ViewMeasureClick();
  // Options > Output Format: the selection's format, stored at once; the level bars take the
  // format's steps (0.01 dB to -120 dB where it allows them, whole dB to -41 otherwise),
  // and a running output restarts in the new format, or stops when the selection cannot be
  // played in it (RefuseUnplayableFormat).
  void OutputFormatChosen(const SignalFormat& format);

 protected:
  void showEvent(QShowEvent* event) override;    // FormShow, the first time only
  void closeEvent(QCloseEvent* event) override;  // FormCloseQuery: stops output, never refuses
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void BuildOutputDeviceMenu(QMenu* options);
  // The Output Format submenu, with the stored format put into the selection.
  void BuildOutputFormatMenu(QMenu* options);
  // The level bars' range, page step and ticks for the format: positions are whole dB (0..41)
  // in the default format and hundredths of a dB (0..12000) in the others.
  void ApplyLevelRange();
  // Both bars moved to the same level in the other unit, without their handlers, then the
  // scale and the levels made again.
  void RescaleLevelBars(bool fine);
  // A level bar's level in hundredths of a dB below full scale, and in whole dB (0..41, halves
  // rounded to the quieter level) as LeftLevel/RightLevel keep it.
  int32_t LevelHundredths(const QSlider* bar) const;
  int32_t WholeLevelDb(const QSlider* bar) const;
  // "-20", "-20.25", or in dBu, dBV or volts after the calibration: the text under a bar
  // (FormMainLevels.cpp).
  QString LevelText(const QSlider* bar) const;
  // The bar position to start from: LeftLevel/RightLevel, or in a fine format the hundredths
  // (or else the tenths) kept beside them while they still agree with the whole value.
  int32_t StoredLevelPosition(Setting s) const;
  // Every speed and test signal plays in every valid format (output::PlayFormatProblem, as
  // `tessimar play` checks it). Shows why and returns true when the selection cannot be played
  // in its format.
  bool RefuseUnplayableFormat();
  // A start refused by a JACK device because its server plays at serverRate Hz: asks whether to
  // play at that rate instead; Yes chooses it as Options > Output Format would (the encoding,
  // oscillator and dither kept where the new rate allows them) and starts again, soon, from the
  // event loop. Returns false when the answer is No (the caller shows the open's error as
  // always); true when the question was answered Yes, or when the menu does not offer that rate
  // (then a warning with shown, the open's error, says so and nothing changes).
  bool OfferServerRate(int32_t serverRate, const QString& shown);
  // The device playing and the output format, at the right of the status line (which the
  // controls make first).
  void PlaceOutputDeviceLabel();
  // The stored output device: found, it is the run's; gone, the default with a status note.
  void ApplyStoredOutputDevice();
  void ShowPlayingDevice(bool playing);
  // The stored device is not there: the menu ticks the default, and the status line says so.
  void NoteMissingDevice(const QString& name);
  // The sound server moved the playing stream to another sink (audio/StreamMove.h): the status
  // line names it; when the chosen device is gone, the next start plays on the default.
  void StreamMoved(const audio::StreamMove& move);
  // Options > Input Device (FormMainInput.cpp): the stored input, found in the list or kept as
  // the choice with the default read meanwhile (and a status note).
  void BuildInputDeviceMenu(QMenu* options);
  void ApplyStoredInputDevice();
  InputDeviceMenu* inputMenu_ = nullptr;
  std::string inputId_;  // the chosen input's id; "" the default input
  QString playingOn_;    // the sink the server moved this run's stream to; empty: where it opened
  QString goneDevice_;   // the chosen device, gone while playing: noted at the next start
  void PlaceDependentChecks();
  // Tab moves as the eye reads the window: the left column, the middle one (sweep mode, the
  // speeds with the fast-sweep options and the duration beside them, F1, F2, the marker check),
  // the right one (levels, channels, phase stepping), then Start and Exit. Done once the speed
  // and channel items exist (FormShow), which would otherwise come last, after Exit.
  void SetTabOrder();
  void WatchSweepSpeedItems();
  void CreateLevelScale();
  void PlaceFrequencyLabels();
  void ReadCreateSettings();
  // Fits the window to its contents and centres it on the primary screen.
  void PlaceOnScreen();
  // F1 and F2 texts with a fraction of a hertz, in a format that takes whole hertz: rounded to
  // the nearest whole hertz in the field, with a status note saying so.
  void RoundFrequencyFields();
  // The status note naming the frequency heard when a used F1 or F2 lies above 22050 Hz; clears
  // its own note when none does.
  void UpdateAliasNote();
  QString aliasNote_;  // the alias note last shown, empty when none
  void FormShow();
  // The manual sliders as the lock rule's bar pair, for the window's own state (the sliders
  // move and label) or for a copy (they stay put).
  class Bars;

  Generator g_;
  std::unique_ptr<SettingsStore> store_;
  std::unique_ptr<audio::SoundOutput> device_;  // outlives run_
  OutputDeviceMenu* deviceMenu_ = nullptr;
  OutputFormatMenu* formatMenu_ = nullptr;
  bool fineLevels_ = false;                // the level bars' positions are hundredths of a dB
  ElidedLabel* lblOutputDevice = nullptr;  // in the status line: the device playing
  std::unique_ptr<output::OutputRun> run_;
  std::unique_ptr<WaveSaveAs> saveAs_;
  TAboutBoxForm* aboutBox_ = nullptr;
  TFormSetPhaseStep* phaseStepDialog_ = nullptr;
  bool shown_ = false;                // FormShow has run
  QEventLoop* deviceWait_ = nullptr;  // StopOutput's nested wait while it runs
  QTimer* reportTimer_ = nullptr;     // zero-time turn on which the device's reports are handled
  TerminationSignals* termination_ = nullptr;
  void DispatchDeviceReports();

  // Main-window fields that are not generator state.
  int32_t levelSteps_ = 41;      // level positions below 0 dB; maximum of both level bars
  int32_t sweepMillis_ = 45000;  // ms; only sets the first stepCount
  QPixmap ledOffGlyph_;
  QPixmap ledOnGlyph_;

  // Controls, named as their objectName.
  QFrame* Panel1 = nullptr;
  QFrame* Panel2 = nullptr;
  RadioGroup* grpFrequencyRange = nullptr;
  RadioGroup* RadioGroupWaveform = nullptr;
  QGroupBox* grpSetFrequency = nullptr;
  QSlider* tkbLeftFrequency = nullptr;
  QSlider* tkbRightFrequency = nullptr;
  QLabel* lblFMaxL = nullptr;
  QLabel* lblFMinL = nullptr;
  QLabel* lblFMaxR = nullptr;
  QLabel* lblFMinR = nullptr;
  QLabel* lblFLeft = nullptr;
  QLabel* lblFRight = nullptr;
  QCheckBox* chkLockFrequencies = nullptr;
  RadioGroup* grpSweepMode = nullptr;
  RadioGroup* grpSweepSpeed = nullptr;
  QCheckBox* chkDeclick = nullptr;
  QCheckBox* chkTrigger = nullptr;
  SpinEdit* spnDuration = nullptr;
  QLineEdit* edtF1 = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* edtF2 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* lblFnow = nullptr;
  QGroupBox* grpOctaveMarkers = nullptr;
  QCheckBox* chkOctaveMarker = nullptr;
  QLabel* lblLastMarker = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QSlider* tkbLeftLevel = nullptr;
  QSlider* tkbRightLevel = nullptr;
  QLabel* LabelOutputdB = nullptr;
  QLabel* lblLeftLevel = nullptr;
  QLabel* lblRightLevel = nullptr;
  QCheckBox* chkLeft = nullptr;
  QCheckBox* chkRight = nullptr;
  RadioGroup* grpChannels = nullptr;
  TqmCheckBox* CheckBoxPhaseStepped = nullptr;
  StartStopButton* BitBtnStartStop = nullptr;
  QPushButton* btnExit = nullptr;
  QTimer* TimerLevelChg = nullptr;
  QTimer* TimerPhaseStep = nullptr;
  QTimer* TimerSlowLoop = nullptr;
  QStatusBar* StatusBar = nullptr;
  ElidedLabel* lblStatusNote = nullptr;
  QAction* FileSaveAs = nullptr;
  QAction* FileExit = nullptr;
  QAction* HelpAbout = nullptr;
  QAction* OptionsDescribe = nullptr;       // "Describe the signal in saved files", checkable
  QAction* ViewSignal = nullptr;            // View > Signal
  SignalWindow* signalWindow_ = nullptr;    // owned by the window; made at the first View > Signal
  QAction* ViewInputMeter = nullptr;        // View > Input Meter
  InputMeterWindow* inputMeter_ = nullptr;  // owned by the window; made at its first use
  QAction* ViewMeasure = nullptr;           // View > Measure...
  MeasureWindow* measureWindow_ = nullptr;  // owned by the window; made at its first use
  TestSignalMenu* testSignals_ = nullptr;   // owned by the window
  bool applyingTestSignal_ = false;         // grpSweepSpeedClick runs for the menu

  // Options > Calibration... (FormMainCalibration.cpp): the RMS voltage a full-scale sine
  // measures at the output, kept in Tessimar.conf under "Calibration"; with it the level texts'
  // tooltips give each level in dBFS, dBu, dBV and volts.
  void BuildCalibrationMenu(QMenu* options);
  void OptionsCalibrationClick();
  void ShowLevelUnits();
  QAction* OptionsCalibration = nullptr;

  // Options > Levels (FormMainLevels.cpp): peak or RMS (the selection's levelRms, stored as
  // "LevelIs"), the unit of the texts under the bars (levelUnit_: 0 dBFS, 1 dBu, 2 dBV, 3 volts,
  // stored as "LevelUnit"; dBFS is shown while there is no calibration), and a level typed in any
  // unit.
  void BuildLevelMenu(QMenu* options);
  void LevelIsChosen(bool rms);
  void OptionsEnterLevelsClick();
  int ShownLevelUnit() const;
  // The unit beside the bars, the box's title (RMS), the unit items' enabling and the texts.
  void ShowLevelCaptions();
  QAction* LevelIsPeak = nullptr;
  QAction* LevelIsRms = nullptr;
  QAction* OptionsEnterLevels = nullptr;
  std::array<QAction*, 4> levelUnitItems_ = {};
  int levelUnit_ = 0;
  std::array<QRect, 2> levelTextPlaces_ = {};  // lblLeftLevel's and lblRightLevel's, as built

  // A test signal's parameters (FormMainSignalParameters.cpp, app/SignalParameters.h): the
  // chosen signal's stored texts checked by the command line's rules in the window's present
  // format, channels and levels, and put into the selection (every parameter at its default for
  // the sweep speeds, or when refused). Returns the refusal, "" when taken.
  std::string ApplyChosenSignalParameters();
  // The window's state a signal's parameters are checked in.
  ParameterContext CurrentParameterContext() const;
  // At Start and Save As: shows the refusal of the chosen signal's parameters and returns true
  // when there is one.
  bool RefuseSignalParameters();
  // A running output restarted after a change of level or level meaning, or stopped with the
  // refusal when the chosen signal's parameters no longer pass (a tone-level multitone that
  // would clip at the new level).
  void RestartOrRefuseSignalParameters();
  // The texts of a signal's parameters: read from the store at their first use, then as the
  // dialog last took them (also when the store could not be written).
  const ParameterTexts& SignalTexts(std::string_view signal);
  std::map<std::string, ParameterTexts, std::less<>> parameterTexts_;
  long double calibrationVolts_ = 0.0L;  // 0: none
};

}  // namespace tessimar::app
