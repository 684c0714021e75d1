// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's controls and their places. Places and sizes are those of the window's design
// (a 530 x 501 client area laid out for an 8-point font), multiplied by one factor that grows
// with the font actually in use, so the arrangement stays and no text is clipped.
#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "app/AppTitle.h"
#include "app/ElidedLabel.h"
#include "app/FormMain.h"
#include "app/MessageBoxes.h"
#include "app/RadioGroup.h"
#include "app/SpinEdit.h"
#include "app/StartStopButton.h"
#include "app/TestSignalMenu.h"
#include "app/WaveSaveAs.h"
#include "persist/TqmCheckBox.h"
#include "synth/FineValue.h"
#include "synth/FrequencyRange.h"
#include "synth/SettingsDefaults.h"
#include "synth/SpeedMode.h"
#include "synth/SweepSteps.h"

namespace tessimar::app {

namespace {

// The design's font is 13 px high with characters 5 px wide on average.
constexpr double kDesignFontHeight = 13.0;
constexpr double kDesignCharWidth = 5.0;

// Returns one factor for both directions: the larger of the font's height and width ratios, and at
// least 1.0, so a small font never shrinks the window below its design. For example, a font 16 px
// high with characters 7 px wide gives 16/13 = 1.23 and 7/5 = 1.4, and the result is 1.4. Taking
// the larger keeps a wide but low font from overflowing its controls.
double DesignScale(const QFont& font) {
  const QFontMetrics metrics(font);
  const double byHeight = metrics.height() / kDesignFontHeight;
  const double byWidth = metrics.averageCharWidth() / kDesignCharWidth;
  return std::max({1.0, byHeight, byWidth});
}

// Turns design pixels into real ones for a single scale. The scale is copied in when the object is
// made, so a later font change does not reach it; PlaceFrequencyLabels builds a fresh one for that
// reason.
class Placer {
 public:
  explicit Placer(double scale) : scale_(scale) {}
  // Each number is rounded by itself to the nearest pixel: at scale 1.4, 9 becomes 12.6 and so 13,
  // and 201 becomes 281.4 and so 281. Edges that meet in the design can therefore differ by a
  // pixel on screen.
  int operator()(int designPixels) const {
    return static_cast<int>(std::lround(designPixels * scale_));
  }
  // The place counts from the corner of the widget's parent, so a control inside a group box takes
  // coordinates within that box, not within the panel.
  void Place(QWidget* w, int x, int y, int width, int height) const {
    w->setGeometry((*this)(x), (*this)(y), (*this)(width), (*this)(height));
  }

 private:
  double scale_;
};

// The parent owns the label and deletes it. The object name is the member's own name in most
// calls, and CreateLevelScale tells its own labels from these by name, so no name given here may
// begin with "LevelScale".
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setAlignment(alignment);
  // Without this Qt guesses the format, and a text that looks like markup would be drawn as rich
  // text instead of as written.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Makes a vertical bar with positions 0 to 10, starting at 0. The frequency bars keep this range
// in BuildControls; for the level bars ApplyLevelRange sets another maximum, page step and tick
// interval.
QSlider* MakeBar(QWidget* parent, const char* name) {
  auto* bar = new QSlider(Qt::Vertical, parent);
  bar->setObjectName(QString::fromLatin1(name));
  // Minimum at the top, and the keys and the wheel move the thumb the way they point.
  bar->setInvertedAppearance(true);
  bar->setInvertedControls(true);
  bar->setRange(0, 10);
  bar->setSingleStep(1);
  bar->setPageStep(2);
  return bar;
}

// Accepts a range whose elements offer data() and size(). The length is passed along because a
// string view need not end in a null character.
QStringList ToList(const auto& items) {
  QStringList list;
  for (const auto& item : items) {
    list << QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size()));
  }
  return list;
}

}  // namespace

void FormMain::SetTabOrder() {
  std::vector<QWidget*> order;
  const auto add = [&order](std::initializer_list<QWidget*> controls) {
    for (QWidget* c : controls) {
      if (auto* group = qobject_cast<RadioGroup*>(c)) {
        for (int i = 0; i < group->Count(); ++i) order.push_back(group->Button(i));
      } else {
        order.push_back(c);
      }
    }
  };
  add({grpFrequencyRange, RadioGroupWaveform, tkbLeftFrequency, tkbRightFrequency,
       chkLockFrequencies});
  add({grpSweepMode, grpSweepSpeed, chkDeclick, chkTrigger, spnDuration, edtF1, edtF2,
       chkOctaveMarker});
  add({tkbLeftLevel, tkbRightLevel, chkLeft, chkRight, grpChannels, CheckBoxPhaseStepped});
  add({BitBtnStartStop, btnExit});
  for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void FormMain::BuildControls() {
  const Placer at(DesignScale(font()));

  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("FormMainClient"));
  central->setFixedSize(at(530), at(501));
  setCentralWidget(central);

  // The status line below the client area: notes that must not interrupt (never a box).
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setSizeGripEnabled(false);  // the window has a fixed size
  // The window's size follows its size hint (SetFixedSize), and the status line's hint is its
  // texts' whole width: capped at the client area's, a long note or device name no longer widens
  // the window; the labels shorten what does not fit instead.
  StatusBar->setMaximumWidth(at(530));
  // Both parts of the status line shorten their texts in the middle when the window's width
  // cannot hold them whole (ElidedLabel.h); the note takes the room the device label leaves.
  lblStatusNote = new ElidedLabel(StatusBar);
  lblStatusNote->setObjectName(QStringLiteral("lblStatusNote"));
  StatusBar->addWidget(lblStatusNote, 1);
  setStatusBar(StatusBar);
  PlaceOutputDeviceLabel();

  Panel1 = new QFrame(central);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  at.Place(Panel1, 0, 0, 530, 460);
  Panel2 = new QFrame(central);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
  at.Place(Panel2, 0, 460, 530, 41);

  // --- Left column: range, waveform, manual frequency ---
  grpFrequencyRange = new RadioGroup(QStringLiteral(" Frequency Range "), Panel1);
  grpFrequencyRange->setObjectName(QStringLiteral("grpFrequencyRange"));
  QStringList ranges;
  for (const auto& range : kFrequencyRanges) {
    ranges << QString::fromUtf8(range.item.data(), static_cast<qsizetype>(range.item.size()));
  }
  grpFrequencyRange->SetItems(ranges);
  at.Place(grpFrequencyRange, 9, 4, 201, 122);

  RadioGroupWaveform = new RadioGroup(QStringLiteral(" Waveform "), Panel1);
  RadioGroupWaveform->setObjectName(QStringLiteral("RadioGroupWaveform"));
  RadioGroupWaveform->SetColumns(2);
  RadioGroupWaveform->SetItems(ToList(kWaveformItems));
  RadioGroupWaveform->SetItemIndex(0);
  at.Place(RadioGroupWaveform, 9, 131, 200, 58);  // two rows: sine, square; triangle, sawtooth

  grpSetFrequency = new QGroupBox(QStringLiteral(" Manual Frequency "), Panel1);
  grpSetFrequency->setObjectName(QStringLiteral("grpSetFrequency"));
  at.Place(grpSetFrequency, 9, 193, 201, 261);
  tkbLeftFrequency = MakeBar(grpSetFrequency, "tkbLeftFrequency");
  tkbLeftFrequency->setValue(10);
  tkbLeftFrequency->setTickPosition(QSlider::NoTicks);
  at.Place(tkbLeftFrequency, 61, 16, 29, 194);
  tkbRightFrequency = MakeBar(grpSetFrequency, "tkbRightFrequency");
  tkbRightFrequency->setValue(10);
  tkbRightFrequency->setTickPosition(QSlider::NoTicks);
  at.Place(tkbRightFrequency, 100, 16, 25, 194);
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  lblFMaxL = MakeLabel(grpSetFrequency, "lblFMaxL", QStringLiteral("00000"), right);
  at.Place(lblFMaxL, 2, 22, 57, 13);
  lblFMinL = MakeLabel(grpSetFrequency, "lblFMinL", QStringLiteral("00000"), right);
  at.Place(lblFMinL, 2, 189, 57, 13);
  lblFMaxR = MakeLabel(grpSetFrequency, "lblFMaxR", QStringLiteral("00000"));
  at.Place(lblFMaxR, 140, 22, 58, 13);
  lblFMinR = MakeLabel(grpSetFrequency, "lblFMinR", QStringLiteral("00000"));
  at.Place(lblFMinR, 140, 189, 58, 13);
  lblFLeft = MakeLabel(grpSetFrequency, "lblFLeft", QStringLiteral("Hz"), right);
  lblFRight = MakeLabel(grpSetFrequency, "lblFRight", QStringLiteral("Hz"));
  chkLockFrequencies = new QCheckBox(QStringLiteral("Lock L + R frequency"), grpSetFrequency);
  chkLockFrequencies->setObjectName(QStringLiteral("chkLockFrequencies"));
  chkLockFrequencies->setChecked(true);
  at.Place(chkLockFrequencies, 14, 239, 173, 17);

  // --- Middle column: sweep mode, sweep speed with its options, F1..F2, markers ---
  grpSweepMode = new RadioGroup(QStringLiteral(" Sweep Mode "), Panel1);
  grpSweepMode->setObjectName(QStringLiteral("grpSweepMode"));
  grpSweepMode->SetItems(ToList(kSweepModeItems));
  at.Place(grpSweepMode, 224, 4, 161, 65);

  // Its items are installed when the window is first shown.
  grpSweepSpeed = new RadioGroup(QStringLiteral(" Sweep Speed "), Panel1);
  grpSweepSpeed->setObjectName(QStringLiteral("grpSweepSpeed"));
  at.Place(grpSweepSpeed, 224, 75, 161, 270);

  chkDeclick = new QCheckBox(Panel1);
  chkDeclick->setObjectName(QStringLiteral("chkDeclick"));
  chkDeclick->setToolTip(QStringLiteral("Check to de-click fast sweep"));
  at.Place(chkDeclick, 359, 100, 17, 17);
  chkTrigger = new QCheckBox(Panel1);
  chkTrigger->setObjectName(QStringLiteral("chkTrigger"));
  chkTrigger->setToolTip(QStringLiteral("Check for right-channel as trigger, fast sweep only"));
  at.Place(chkTrigger, 359, 125, 17, 17);
  spnDuration = new SpinEdit(Panel1);
  spnDuration->setObjectName(QStringLiteral("spnDuration"));
  spnDuration->setRange(defaults::kMinSweepSeconds, defaults::kMaxSweepSeconds);
  spnDuration->setValue(defaults::kSweepSeconds);
  spnDuration->setToolTip(QStringLiteral("Slow sweep duration (seconds)"));
  at.Place(spnDuration, 320, 174, 56, 22);

  edtF1 = new QLineEdit(QStringLiteral("F1"), Panel1);
  edtF1->setObjectName(QStringLiteral("edtF1"));
  at.Place(edtF1, 227, 360, 49, 21);
  Label1 = MakeLabel(Panel1, "Label1", QStringLiteral("to"), Qt::AlignCenter);
  at.Place(Label1, 276, 360, 24, 21);
  edtF2 = new QLineEdit(QStringLiteral("F2"), Panel1);
  edtF2->setObjectName(QStringLiteral("edtF2"));
  at.Place(edtF2, 300, 360, 49, 21);
  Label2 = MakeLabel(Panel1, "Label2", QStringLiteral(" Hz"));
  at.Place(Label2, 352, 360, 32, 21);
  lblFnow = MakeLabel(Panel1, "lblFnow", QStringLiteral("fNow Hz"));
  // To the column's right edge: a test signal's name and tones are longer than a frequency.
  at.Place(lblFnow, 304, 386, 158, 16);

  grpOctaveMarkers = new QGroupBox(QStringLiteral(" Half-octave Marker "), Panel1);
  grpOctaveMarkers->setObjectName(QStringLiteral("grpOctaveMarkers"));
  at.Place(grpOctaveMarkers, 224, 409, 161, 45);
  chkOctaveMarker = new QCheckBox(QStringLiteral("Enabled"), grpOctaveMarkers);
  chkOctaveMarker->setObjectName(QStringLiteral("chkOctaveMarker"));
  at.Place(chkOctaveMarker, 9, 18, 68, 25);
  lblLastMarker = MakeLabel(grpOctaveMarkers, "lblLastMarker", QStringLiteral("Last at:"),
                            Qt::AlignLeft | Qt::AlignVCenter);
  at.Place(lblLastMarker, 80, 15, 79, 29);

  // --- Right column: output level, channels, phase stepping ---
  GroupBox1 = new QGroupBox(QStringLiteral(" Output Level "), Panel1);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  at.Place(GroupBox1, 400, 4, 121, 254);
  tkbLeftLevel = MakeBar(GroupBox1, "tkbLeftLevel");
  tkbLeftLevel->setPageStep(3);
  tkbLeftLevel->setTickInterval(5);
  tkbLeftLevel->setTickPosition(QSlider::TicksLeft);
  at.Place(tkbLeftLevel, 8, 16, 33, 189);
  tkbRightLevel = MakeBar(GroupBox1, "tkbRightLevel");
  tkbRightLevel->setPageStep(3);
  tkbRightLevel->setTickInterval(5);
  tkbRightLevel->setTickPosition(QSlider::TicksRight);
  at.Place(tkbRightLevel, 80, 16, 33, 189);
  tkbLeftLevel->setValue(0);
  tkbRightLevel->setValue(0);
  LabelOutputdB = MakeLabel(GroupBox1, "LabelOutputdB", QStringLiteral(" dB "), Qt::AlignCenter);
  LabelOutputdB->setAttribute(Qt::WA_TranslucentBackground);
  at.Place(LabelOutputdB, 0, 203, 121, 25);
  lblLeftLevel = MakeLabel(GroupBox1, "lblLeftLevel", QStringLiteral("-20"), right);
  at.Place(lblLeftLevel, 2, 203, 36, 25);
  lblRightLevel = MakeLabel(GroupBox1, "lblRightLevel", QStringLiteral("-20"));
  at.Place(lblRightLevel, 83, 203, 36, 25);
  chkLeft = new QCheckBox(QStringLiteral("L"), GroupBox1);
  chkLeft->setObjectName(QStringLiteral("chkLeft"));
  chkLeft->setLayoutDirection(Qt::RightToLeft);  // box to the right of its caption
  chkLeft->setChecked(true);
  chkLeft->setToolTip(QStringLiteral("Enable left-channel output"));
  at.Place(chkLeft, 4, 230, 33, 17);
  chkRight = new QCheckBox(QStringLiteral("R"), GroupBox1);
  chkRight->setObjectName(QStringLiteral("chkRight"));
  chkRight->setChecked(true);
  chkRight->setToolTip(QStringLiteral("Enable right-channel output"));
  at.Place(chkRight, 84, 230, 34, 17);

  grpChannels = new RadioGroup(QStringLiteral(" Channels "), Panel1);
  grpChannels->setObjectName(QStringLiteral("grpChannels"));
  grpChannels->SetItems(ToList(kChannelItems));
  grpChannels->SetItemIndex(0);
  at.Place(grpChannels, 400, 264, 121, 104);

  CheckBoxPhaseStepped = new TqmCheckBox(QStringLiteral("Phase stepped"), Panel1);
  CheckBoxPhaseStepped->setObjectName(QStringLiteral("CheckBoxPhaseStepped"));
  CheckBoxPhaseStepped->SetNamedAs(QStringLiteral("PhaseStepped"));
  CheckBoxPhaseStepped->setToolTip(QStringLiteral("Right-click for settings"));
  CheckBoxPhaseStepped->setContextMenuPolicy(Qt::CustomContextMenu);
  at.Place(CheckBoxPhaseStepped, 410, 374, 111, 17);

  // --- Bottom panel ---
  BitBtnStartStop = new StartStopButton(Panel2);
  BitBtnStartStop->setObjectName(QStringLiteral("BitBtnStartStop"));
  BitBtnStartStop->setText(QStringLiteral("&Start   "));
  at.Place(BitBtnStartStop, 212, 6, 105, 29);
  btnExit = new QPushButton(QStringLiteral("E&xit"), Panel2);
  btnExit->setObjectName(QStringLiteral("btnExit"));
  at.Place(btnExit, 440, 8, 73, 25);

  // --- Timers ---
  TimerLevelChg = new QTimer(this);
  TimerLevelChg->setObjectName(QStringLiteral("TimerLevelChg"));
  TimerLevelChg->setSingleShot(true);
  TimerLevelChg->setInterval(1000);
  TimerPhaseStep = new QTimer(this);
  TimerPhaseStep->setObjectName(QStringLiteral("TimerPhaseStep"));
  TimerPhaseStep->setInterval(defaults::kPhaseStepPeriod * 1000);
  TimerSlowLoop = new QTimer(this);
  TimerSlowLoop->setObjectName(QStringLiteral("TimerSlowLoop"));
  TimerSlowLoop->setSingleShot(true);
  TimerSlowLoop->setInterval(1000);

  // The frequency labels under the manual bars are placed once their font is known (two points
  // larger, set at the end of creation); see PlaceFrequencyLabels.
  PlaceFrequencyLabels();

  // --- Handlers ---
  connect(grpSweepSpeed, &RadioGroup::itemIndexChanged, this, &FormMain::grpSweepSpeedClick);
  // The item already selected, clicked while a test signal plays in its place, ends the signal.
  connect(grpSweepSpeed, &RadioGroup::chosenAgain, this, &FormMain::grpSweepSpeedClick);
  connect(grpFrequencyRange, &RadioGroup::itemIndexChanged, this,
          &FormMain::grpFrequencyRangeClick);
  connect(grpSweepMode, &RadioGroup::itemIndexChanged, this, &FormMain::grpSweepModeClick);
  connect(grpChannels, &RadioGroup::itemIndexChanged, this, &FormMain::grpChannelsClick);
  connect(RadioGroupWaveform, &RadioGroup::itemIndexChanged, this,
          &FormMain::RadioGroupWaveformClick);
  connect(edtF1, &QLineEdit::textChanged, this, &FormMain::edtF1Change);
  connect(edtF2, &QLineEdit::textChanged, this, &FormMain::edtF2Change);
  connect(tkbLeftLevel, &QSlider::valueChanged, this, &FormMain::tkbLeftLevelChange);
  connect(tkbRightLevel, &QSlider::valueChanged, this, &FormMain::tkbRightLevelChange);
  connect(chkLeft, &QCheckBox::toggled, this, &FormMain::chkLeftClick);
  connect(chkRight, &QCheckBox::toggled, this, &FormMain::chkLeftClick);
  connect(chkDeclick, &QCheckBox::toggled, this, &FormMain::chkDeclickClick);
  connect(chkTrigger, &QCheckBox::toggled, this, &FormMain::chkTriggerClick);
  connect(CheckBoxPhaseStepped, &QWidget::customContextMenuRequested, this,
          &FormMain::CheckBoxPhaseSteppedContextPopup);
  connect(tkbLeftFrequency, &QSlider::valueChanged, this, &FormMain::tkbLeftFrequencyChange);
  connect(tkbRightFrequency, &QSlider::valueChanged, this, &FormMain::tkbRightFrequencyChange);
  connect(chkLockFrequencies, &QCheckBox::toggled, this, &FormMain::chkLockFrequenciesClick);
  connect(BitBtnStartStop, &QPushButton::clicked, this, &FormMain::BitBtnStartStopClick);
  connect(BitBtnStartStop, &StartStopButton::NudgeRequested, this, &FormMain::BitBtnStartStopNudge);
  connect(btnExit, &QPushButton::clicked, this, &FormMain::btnExitClick);
  connect(TimerLevelChg, &QTimer::timeout, this, &FormMain::TimerLevelChgTimer);
  connect(TimerPhaseStep, &QTimer::timeout, this, &FormMain::TimerPhaseStepTimer);
  connect(TimerSlowLoop, &QTimer::timeout, this, &FormMain::TimerSlowLoopTimer);
}

// Uses two fonts: the window's for the places, and the labels' own for the height. It has to be
// called again after either changes, since nothing here watches for that.
void FormMain::PlaceFrequencyLabels() {
  const Placer at(DesignScale(font()));
  // The height is 16 design pixels or the font's height plus 2, whichever is larger. At scale 1.0,
  // a label font 17 px high gives 19, so the larger letters are not cut off.
  const int height = std::max(at(16), QFontMetrics(lblFLeft->font()).height() + 2);
  // The left label ends where the design's right-aligned "Hz" ended; the right one starts at
  // its design place.
  lblFLeft->setGeometry(at(2), at(214), at(75), height);
  lblFRight->setGeometry(at(104), at(214), at(95), height);
}

void FormMain::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("File"));
  FileSaveAs = file->addAction(QStringLiteral("Save &As Wave..."));
  FileSaveAs->setObjectName(QStringLiteral("FileSaveAs"));
  FileSaveAs->setStatusTip(QStringLiteral("Save the present sweep to a .WAV file"));
  FileSaveAs->setToolTip(QStringLiteral("Save the present sweep to a .WAV file"));
  file->addSeparator();
  FileExit = file->addAction(QStringLiteral("E&xit"));
  FileExit->setObjectName(QStringLiteral("FileExit"));
  QMenu* options = menuBar()->addMenu(tr("&Options"));
  options->setObjectName(QStringLiteral("Options"));
  BuildOutputDeviceMenu(options);
  BuildInputDeviceMenu(options);
  BuildOutputFormatMenu(options);
  BuildCalibrationMenu(options);
  options->addSeparator();
  OptionsDescribe = options->addAction(tr("Describe the signal in saved files"));
  OptionsDescribe->setObjectName(QStringLiteral("OptionsDescribe"));
  OptionsDescribe->setCheckable(true);
  OptionsDescribe->setChecked(store_->ReadDescribeSavedFiles());
  saveAs_->SetDescribe(OptionsDescribe->isChecked());
  connect(OptionsDescribe, &QAction::toggled, this, [this](bool on) {
    saveAs_->SetDescribe(on);
    if (!store_->WriteDescribeSavedFiles(on)) {
      ShowWarning(this, ApplicationTitle(),
                  tr("The choice could not be stored in ") + store_->Location());
    }
  });
  QMenu* viewMenu = menuBar()->addMenu(tr("&View"));
  viewMenu->setObjectName(QStringLiteral("View"));
  ViewSignal = viewMenu->addAction(tr("&Signal"));
  ViewSignal->setObjectName(QStringLiteral("ViewSignal"));
  ViewSignal->setStatusTip(tr("Show what is being heard: scope, spectrum and phase"));
  connect(ViewSignal, &QAction::triggered, this, &FormMain::ViewSignalClick);
  ViewInputMeter = viewMenu->addAction(tr("&Input Meter"));
  ViewInputMeter->setObjectName(QStringLiteral("ViewInputMeter"));
  ViewInputMeter->setStatusTip(
      tr("Read the level, frequency and THD+N of the tone arriving at the chosen input"));
  connect(ViewInputMeter, &QAction::triggered, this, &FormMain::ViewInputMeterClick);
  ViewMeasure = viewMenu->addAction(tr("&Measure..."));
  ViewMeasure->setObjectName(QStringLiteral("ViewMeasure"));
  ViewMeasure->setStatusTip(
      tr("Play a sweep or the chosen tone while recording the input, and read the response and "
         "distortion"));
  connect(ViewMeasure, &QAction::triggered, this, &FormMain::ViewMeasureClick);
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("Help"));
  HelpAbout = help->addAction(QStringLiteral("&About..."));
  HelpAbout->setObjectName(QStringLiteral("HelpAbout"));
  connect(FileSaveAs, &QAction::triggered, this, &FormMain::FileSaveAsClick);
  connect(FileExit, &QAction::triggered, this, &FormMain::FileExitClick);
  connect(HelpAbout, &QAction::triggered, this, &FormMain::HelpAboutClick);
  testSignals_ = new TestSignalMenu(menuBar(), help->menuAction(), this);
  connect(testSignals_, &TestSignalMenu::changed, this, &FormMain::TestSignalChange);
  connect(testSignals_, &TestSignalMenu::parametersAsked, this,
          &FormMain::TestSignalParametersClick);
}

// Changes the vertical place alone; x, width and height stay as BuildControls set them. It can be
// called any number of times, as each call works out the place afresh from the buttons.
void FormMain::PlaceDependentChecks() {
  // chkDeclick and chkTrigger sit over the right edge of the sweep-speed group, level with
  // "Fast (smooth)" and "Fast (stepped)"; spnDuration level with "Slow - loop". The items'
  // places come from the group's own layout, which settles only once the items are shown, so
  // this runs again whenever one of those buttons moves (see eventFilter).
  auto levelWith = [this](QWidget* w, int item) {
    const QRadioButton* button = grpSweepSpeed->Button(item);
    // Before the items are installed, or while a button has no height yet, the widget keeps the
    // place it has.
    if (button == nullptr || button->height() <= 0) {
      return;
    }
    // The button lies inside the group while the widget to move is a child of Panel1, so the
    // centre must be converted to Panel1's coordinates before the two can be compared.
    const QPoint centre = button->mapTo(Panel1, button->rect().center());
    QRect r = w->geometry();
    // Puts the widget's middle on the button's: with a centre at 109 and a box 17 high, the top
    // becomes 109 - 8 = 101.
    r.moveTop(centre.y() - r.height() / 2);
    // The moved widgets are not children of the group, so moving them does not lead back here
    // through eventFilter.
    w->setGeometry(r);
  };
  // The numbers are item positions in the group, counted from 0; item 2 has no widget beside it.
  // Reordering the sweep speeds means changing them here too.
  levelWith(chkDeclick, 0);
  levelWith(chkTrigger, 1);
  levelWith(spnDuration, 3);
}

// Call this after the group's items are installed: buttons added later are not watched. A second
// call does no harm to the filters, since Qt moves an already installed filter instead of adding
// it twice.
void FormMain::WatchSweepSpeedItems() {
  for (int i = 0; i < grpSweepSpeed->Count(); ++i) {
    grpSweepSpeed->Button(i)->installEventFilter(this);
  }
  // Places the widgets once at the start, as the buttons may already be where they belong and send
  // no further move event.
  PlaceDependentChecks();
}

bool FormMain::eventFilter(QObject* watched, QEvent* event) {
  // Qt delivers move and resize events after the geometry has changed, so the buttons already
  // report their new places here. The parent test leaves out other objects that this window may be
  // filtering.
  if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
      watched->parent() == grpSweepSpeed) {
    PlaceDependentChecks();
  }
  // The event is passed on, never swallowed: returning true here would keep it from the button
  // itself.
  return QMainWindow::eventFilter(watched, event);
}

void FormMain::CreateLevelScale() {
  // Nine labels "0" .. "-40" on whole-dB bars, seven "0" .. "-120" on bars in hundredths of a dB,
  // each centred on the thumb's centre at its position; made again when the bars change unit.
  for (QLabel* old : GroupBox1->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (old->objectName().startsWith(QStringLiteral("LevelScale"))) delete old;
  }
  const int unit = fineLevels_ ? kLevelHundredthsPerDb : 1;  // positions per dB
  const int everyDb = fineLevels_ ? 20 : 5;                  // dB between labels
  const int deepestDb = tkbLeftLevel->maximum() / unit;      // 41 or 120
  QStyleOptionSlider option;
  option.initFrom(tkbLeftLevel);
  option.orientation = Qt::Vertical;
  option.minimum = tkbLeftLevel->minimum();
  option.maximum = tkbLeftLevel->maximum();
  option.tickPosition = tkbLeftLevel->tickPosition();
  option.tickInterval = tkbLeftLevel->tickInterval();
  option.upsideDown = !tkbLeftLevel->invertedAppearance();
  option.pageStep = tkbLeftLevel->pageStep();
  option.singleStep = tkbLeftLevel->singleStep();
  option.subControls = QStyle::SC_SliderHandle;
  const int labelHeight = QFontMetrics(GroupBox1->font()).height();
  for (int i = 0; i <= deepestDb; i += everyDb) {
    if (!fineLevels_ && i >= levelSteps_) break;  // whole-dB bars: none at -41
    option.sliderPosition = i * unit;
    option.sliderValue = i * unit;
    const QRect handle = tkbLeftLevel->style()->subControlRect(
        QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, tkbLeftLevel);
    const int centre = tkbLeftLevel->y() + handle.center().y();
    auto* label = new QLabel(QString::number(-i), GroupBox1);
    label->setObjectName(QStringLiteral("LevelScale%1").arg(i));
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QColor colour(0, 128, 0);  // green: -15 .. -40
    if (i < 6) {
      colour = QColor(255, 0, 0);  // red: 0 and -5
    } else if (i <= 10) {
      colour = QColor(140, 140, 48);  // olive yellow: -10
    }
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setGeometry(0, centre - labelHeight / 2, GroupBox1->width(), labelHeight);
    label->lower();  // under the bars, so the thumbs stay clickable
    label->show();   // made again on a shown window, where a new child stays hidden otherwise
  }
}

}  // namespace tessimar::app
