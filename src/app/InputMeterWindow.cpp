// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/InputMeterWindow.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMetaObject>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "analyse/LiveToneMeter.h"
#include "audio/SoundInput.h"
#include "output/MMErrorMessage.h"

namespace tessimar::app {
namespace {

// Shows live figures for a tone on an audio input, keeping the device open while the window is up.
// Showing the window or calling Reopen leads to Open, which starts a thread for the slow device
// open. The result comes back through the event queue to Opened, which keeps the input, makes a
// meter and starts the timer. From then on Tick moves captured frames into the meter and turns its
// reading into text. One open runs at a time, and Close ends the timer, the input and the meter
// together.
constexpr int kInputChannels = 2;
constexpr char kNoFigure[] = "\u2014";  // an em dash where no figure can be read

}  // namespace

InputMeterWindow::InputMeterWindow(InputSource source, QWidget* parent)
    : QWidget(parent, Qt::Window), source_(std::move(source)), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("InputMeterWindow"));
  setWindowTitle(QStringLiteral("Input Meter"));
  auto* form = new QFormLayout;
  lblMeterInput = new QLabel(this);
  lblMeterInput->setObjectName(QStringLiteral("lblMeterInput"));
  lblMeterInput->setWordWrap(true);
  form->addRow(QStringLiteral("Input:"), lblMeterInput);
  cmbMeterChannel = new QComboBox(this);
  cmbMeterChannel->setObjectName(QStringLiteral("cmbMeterChannel"));
  // The order matters: Tick hands the row's index to the meter as the channel, 0 for left and 1
  // for right.
  cmbMeterChannel->addItems({QStringLiteral("Left"), QStringLiteral("Right")});
  form->addRow(QStringLiteral("&Channel:"), cmbMeterChannel);
  // Makes one large figure label, starting as a dash, and adds its row to the form; the object
  // name is set so that the label can be found by name.
  auto figure = [this, form](const char* name, const QString& caption) {
    auto* label = new QLabel(QString::fromUtf8(kNoFigure), this);
    label->setObjectName(QString::fromLatin1(name));
    QFont big = label->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    label->setFont(big);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(caption, label);
    return label;
  };
  lblMeterLevel = figure("lblMeterLevel", QStringLiteral("Level:"));
  lblMeterFrequency = figure("lblMeterFrequency", QStringLiteral("Frequency:"));
  lblMeterThdn = figure("lblMeterThdn", QStringLiteral("THD+N (20 Hz - 20 kHz):"));
  lblMeterState = new QLabel(this);
  lblMeterState->setObjectName(QStringLiteral("lblMeterState"));
  lblMeterState->setWordWrap(true);
  auto* column = new QVBoxLayout(this);
  column->addLayout(form);
  column->addWidget(lblMeterState);
  column->addStretch();
  // Another channel's frames are another signal: the meter starts its half second again.
  connect(cmbMeterChannel, &QComboBox::currentIndexChanged, this, [this] {
    if (meter_ == nullptr) return;
    // Without this the half second being read would mix frames of both channels.
    meter_->Clear();
    ShowFigures(nullptr);  // they were the other channel's
    ShowState(QStringLiteral("Waiting for half a second of input..."));
  });
  // 1000 / 4 gives a tick each 250 ms.
  timer_->setInterval(1000 / kReadingsPerSecond);
  connect(timer_, &QTimer::timeout, this, &InputMeterWindow::Tick);
}

InputMeterWindow::~InputMeterWindow() {
  // An open under way ends within the sound server's answer deadline; its result, posted to
  // this window, is dropped with the window.
  if (opener_.joinable()) opener_.join();
  Close();
}

void InputMeterWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous show is the window system restoring a minimised window, whose input was kept; a
  // show by the program opens the input unless one is already held.
  if (!event->spontaneous() && input_ == nullptr) Open();
}

void InputMeterWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous()) return;  // minimised: keeps reading
  Close();
  ShowFigures(nullptr);
  ShowState(QStringLiteral("The input is closed while this window is."));
}

void InputMeterWindow::Reopen() {
  // A hidden window needs nothing here: its next show runs Open, which asks source_ afresh.
  if (isVisible()) Open();
}

void InputMeterWindow::Open() {
  // A second opener is never started beside a running one. The wish is noted, and Opened acts on
  // it when the current open ends; several wishes meanwhile become one new open.
  if (opening_) {
    reopenWanted_ = true;
    return;
  }
  Close();
  // Asked at each open, so a changed device or rate takes effect here. opened_ then stays as it is
  // until the result arrives, because Open returns early while opening_ is set.
  opened_ = source_();
  lblMeterInput->setText(
      QStringLiteral("%1 at %2 Hz")
          .arg(opened_.name.isEmpty() ? QStringLiteral("the default input") : opened_.name)
          .arg(opened_.rate));
  ShowFigures(nullptr);
  ShowState(QStringLiteral("Opening the input..."));
  if (opener_.joinable()) opener_.join();  // the previous open has ended (opening_ is false)
  opening_ = true;
  const uint64_t generation = ++generation_;
  // The thread works on its own copy of opened_ and leaves the window's fields alone; the window
  // serves it just as the target for the posted result.
  opener_ = std::thread([this, generation, what = opened_] {
    auto input = std::make_shared<audio::SoundInput>();
    const uint32_t code = input->Open(what.id, what.rate, kInputChannels);
    const QString detail =
        code == output::kMmNoError ? QString() : QString::fromUtf8(input->openErrorDetail());
    // Queued, so Opened runs on the window's thread, where labels and the timer may be touched.
    QMetaObject::invokeMethod(
        this, [this, generation, input, code, detail] { Opened(generation, input, code, detail); },
        Qt::QueuedConnection);
  });
}

void InputMeterWindow::Opened(uint64_t generation, std::shared_ptr<audio::SoundInput> input,
                              uint32_t code, const QString& detail) {
  opening_ = false;
  if (generation != generation_ || reopenWanted_ || !isVisible()) {
    // Asked for another input meanwhile, or closed: this one goes, the newer one is opened.
    reopenWanted_ = false;
    input.reset();
    if (isVisible()) Open();
    return;
  }
  // After a refusal input_ stays null and the timer stays stopped, so the next program show or
  // Reopen tries again.
  if (code != output::kMmNoError) {
    QString text =
        QStringLiteral("The input could not be opened: %1")
            .arg(QString::fromUtf8(output::MMErrorMessage(code).data(),
                                   static_cast<qsizetype>(output::MMErrorMessage(code).size())));
    if (!detail.isEmpty()) text += QStringLiteral(" (%1)").arg(detail);
    ShowState(text + QStringLiteral("."));
    return;
  }
  input_ = std::move(input);
  meter_ = std::make_unique<analyse::LiveToneMeter>(opened_.rate);
  // Half a second of frames: two timer periods, room for a late tick.
  captured_.assign(static_cast<std::size_t>(kInputChannels * (opened_.rate / 2)), 0.0F);
  // The count at the start is the baseline; Tick reacts to a change from it, not to its absolute
  // value.
  overruns_ = input_->overruns();
  ShowState(QStringLiteral("Waiting for half a second of input..."));
  timer_->start();
}

void InputMeterWindow::Close() {
  // Each step does no harm when already done, so Close may be called on a window that has nothing
  // open.
  timer_->stop();
  input_.reset();
  meter_.reset();
}

void InputMeterWindow::Tick() {
  if (input_ == nullptr) return;
  if (input_->failed()) {
    // The reason is copied into a QString before Close lets go of the input it came from.
    const QString why = QString::fromUtf8(input_->failure());
    Close();
    ShowFigures(nullptr);
    ShowState(QStringLiteral("The input stopped: %1. Choose an input in Options > Input Device, "
                             "or close this window and open it again.")
                  .arg(why));
    return;
  }
  // Frames, not samples: at 44100 Hz captured_ holds 44100 floats, which is room for 22050 stereo
  // frames.
  const int64_t room = static_cast<int64_t>(captured_.size()) / kInputChannels;
  const int channel = cmbMeterChannel->currentIndex();
  // Drains the input: a full buffer means more may be waiting, so it reads again, and a short or
  // empty read ends the loop. At 44100 Hz a normal tick finds about 11025 frames and needs one
  // pass.
  for (;;) {
    const int64_t got = input_->Read(captured_.data(), room);
    if (got <= 0) break;
    meter_->Push(captured_.data(), got, kInputChannels, channel);
    if (got < room) break;
  }
  if (const int64_t lost = input_->overruns(); lost != overruns_) {
    // Frames were lost: the half second read would hold a gap, not the tone.
    overruns_ = lost;
    // This comes after the pushes, so the frames just taken, which may lie on either side of the
    // gap, are thrown away too; the reading below then starts from an empty meter.
    meter_->Clear();
  }
  const analyse::LiveToneReading r = meter_->Read();
  using State = analyse::LiveToneReading::State;
  // Figures appear for a steady tone alone; the other states put the dashes back, so an old figure
  // never stands beside a newer state.
  switch (r.state) {
    case State::kWaiting:
      ShowFigures(nullptr);
      ShowState(QStringLiteral("Waiting for half a second of input..."));
      break;
    case State::kSilent:
      ShowFigures(nullptr);
      ShowState(QStringLiteral("No signal at the input."));
      break;
    case State::kNoTone:
      ShowFigures(nullptr);
      ShowState(QStringLiteral("No steady tone at the input (it holds %1 dBFS RMS).")
                    .arg(r.rmsDbfs, 0, 'f', 1));
      break;
    case State::kTone:
      ShowFigures(&r);
      ShowState(QStringLiteral("Reading a steady tone."));
      break;
  }
}

void InputMeterWindow::ShowState(const QString& text) {
  // Tick sets a text four times a second; returning on an unchanged one keeps stateShown to real
  // changes.
  if (lblMeterState->text() == text) return;
  lblMeterState->setText(text);
  emit stateShown(text);
}

// Null means no figure. A given reading is turned into text at once and its pointer is not kept,
// so a caller may pass a local.
void InputMeterWindow::ShowFigures(const analyse::LiveToneReading* r) {
  if (r == nullptr) {
    const QString none = QString::fromUtf8(kNoFigure);
    lblMeterLevel->setText(none);
    lblMeterFrequency->setText(none);
    lblMeterThdn->setText(none);
    return;
  }
  lblMeterLevel->setText(QStringLiteral("%1 dBFS").arg(r->levelDbfs, 0, 'f', 2));
  lblMeterFrequency->setText(QStringLiteral("%1 Hz").arg(r->hz, 0, 'f', 2));
  // The percentage has three significant digits instead of fixed decimals, so small values stay
  // readable: -90 dB is shown with 0.00316 %.
  lblMeterThdn->setText(
      QStringLiteral("%1 dB  (%2 %)").arg(r->thdnDb, 0, 'f', 1).arg(r->thdnPercent, 0, 'g', 3));
}

}  // namespace tessimar::app
