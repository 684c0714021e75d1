// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SignalWindow.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "app/PhaseView.h"
#include "app/ScopeView.h"
#include "app/SettingsStore.h"
#include "app/SpectrumView.h"
#include "synth/SampleFormat.h"
#include "view/FrameHistory.h"
#include "view/FrameQueue.h"
#include "view/FrameTap.h"

namespace tessimar::app {
namespace {

// The history holds 6 s at the rate of each open (it grows at an open of a higher rate): two
// step buffers in flight (2.6 s at 44100 Hz) and the longest read (the 1.5 s burst search)
// with room to spare. The queue holds what is submitted between two pictures, at most the two
// buffers of an open's start: 3 s at the highest rate the synthesis may play, 192000 Hz
// (8 MiB), so that nothing is dropped at any rate.
constexpr double kHeldSeconds = 6.0;
constexpr int32_t kQueueFrames = 3 * 192000;

}  // namespace

SignalWindow::SignalWindow(const SettingsStore& store, PositionSource source, QWidget* parent)
    : QWidget(parent, Qt::Window),
      store_(store),
      source_(std::move(source)),
      queue_(std::make_unique<view::FrameQueue>(kQueueFrames / view::FrameBlock::kFrames)),
      tap_(std::make_unique<view::FrameTap>(*queue_)),
      history_(
          std::make_unique<view::FrameHistory>(static_cast<int32_t>(kHeldSeconds * kSampleRate))) {
  history_->SetHeldSeconds(kHeldSeconds);
  setObjectName(QStringLiteral("SignalWindow"));
  setWindowTitle(tr("Signal"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName(QStringLiteral("splitter"));
  scope_ = new ScopeView(splitter_);
  spectrum_ = new SpectrumView(splitter_);
  phase_ = new PhaseView(splitter_);
  splitter_->setStretchFactor(0, 3);
  splitter_->setStretchFactor(1, 4);
  splitter_->setStretchFactor(2, 3);
  splitter_->setSizes({330, 440, 330});
  layout->addWidget(splitter_, 1);

  auto* controls = new QHBoxLayout();
  controls->addWidget(new QLabel(tr("Time base:"), this));
  spnTimeBase = new QDoubleSpinBox(this);
  spnTimeBase->setObjectName(QStringLiteral("spnTimeBase"));
  spnTimeBase->setRange(0.0, ScopeView::kLongestSpanMillis);
  spnTimeBase->setDecimals(1);
  spnTimeBase->setSuffix(tr(" ms"));
  spnTimeBase->setSpecialValueText(tr("Auto"));
  controls->addWidget(spnTimeBase);
  controls->addSpacing(12);
  controls->addWidget(new QLabel(tr("Averaging:"), this));
  spnAveraging = new QSpinBox(this);
  spnAveraging->setObjectName(QStringLiteral("spnAveraging"));
  spnAveraging->setRange(1, 64);
  spnAveraging->setValue(8);
  controls->addWidget(spnAveraging);
  chkBands = new QCheckBox(tr("1/3 octave"), this);
  chkBands->setObjectName(QStringLiteral("chkBands"));
  controls->addWidget(chkBands);
  auto* btnPeak = new QPushButton(tr("Clear peak hold"), this);
  btnPeak->setObjectName(QStringLiteral("btnClearPeak"));
  controls->addWidget(btnPeak);
  controls->addStretch(1);
  layout->addLayout(controls);

  connect(spnTimeBase, &QDoubleSpinBox::valueChanged, this,
          [this](double ms) { scope_->SetManualSpanMillis(ms); });
  connect(spnAveraging, &QSpinBox::valueChanged, this,
          [this](int n) { spectrum_->SetAveraging(n); });
  connect(chkBands, &QCheckBox::toggled, this, [this](bool on) { spectrum_->SetBands(on); });
  connect(btnPeak, &QPushButton::clicked, this, [this] { spectrum_->ResetPeakHold(); });

  timer_ = new QTimer(this);
  timer_->setObjectName(QStringLiteral("TimerPicture"));
  timer_->setInterval(1000 / kPicturesPerSecond);
  connect(timer_, &QTimer::timeout, this, &SignalWindow::Refresh);
  resize(960, 320);
}

SignalWindow::~SignalWindow() = default;

output::SubmitTap& SignalWindow::tap() { return *tap_; }

bool SignalWindow::working() const { return timer_->isActive(); }

void SignalWindow::Refresh() {
  history_->Drain(*queue_);
  const Position at = source_ ? source_() : Position{};
  if (!at.playing || history_->framesHeld() == 0) return;  // idle: the last picture stays
  // Minimised, nothing is seen: the queue is drained (it never fills), nothing is computed. A
  // view the splitter has folded away to nothing is left alone the same way.
  if (isMinimized()) return;
  const double now =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  const int64_t heard = heard_.At(at.heardFrame, history_->opens(), now, history_->sampleRate());
  // Folded away, a view is left with no size.
  const auto seen = [](const QWidget* view) {
    return view->isVisible() && !view->size().isEmpty();
  };
  scope_->SetTriggerBurst(at.triggerBurst);
  if (seen(scope_)) scope_->Update(*history_, heard);
  if (seen(spectrum_)) spectrum_->Update(*history_, heard);
  if (seen(phase_)) phase_->Update(*history_, heard);
}

void SignalWindow::showEvent(QShowEvent* event) {
  if (!placed_) {
    placed_ = true;
    const QByteArray place =
        QByteArray::fromBase64(store_.ReadText(SettingsStore::SignalWindowKey()).toLatin1());
    if (!place.isEmpty()) restoreGeometry(place);
  }
  // The keyboard goes to the window itself, not to the first control: a text cursor blinking in
  // "Time base" nobody clicked would repaint the window twice a second on top of the pictures.
  // Tab still leads to the controls.
  if (focusWidget() == nullptr) setFocus(Qt::OtherFocusReason);
  QWidget::showEvent(event);
  if (!timer_->isActive()) timer_->start();
  emit shown();
}

void SignalWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_->stop();
  // What the queue still holds belongs to a picture that will not be drawn.
  history_->Drain(*queue_);
  SavePlace();
  emit hidden();
}

void SignalWindow::SavePlace() {
  const QString error = store_.SaveText(SettingsStore::SignalWindowKey(),
                                        QString::fromLatin1(saveGeometry().toBase64()));
  if (!error.isEmpty()) emit placeNotSaved(error);
}

}  // namespace tessimar::app
