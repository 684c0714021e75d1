// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/FormSetPhaseStep.h"

#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "persist/PersistedControl.h"
#include "persist/TqmUpDown.h"
#include "synth/SettingsDefaults.h"

namespace tessimar {

namespace {

// Client area and control places in pixels, from the top left of the client area. Each edit with
// its arrows is one spin box, 121 px of edit plus 16 px of arrows; its label sits above it.
constexpr int kClientWidth = 262;
constexpr int kClientHeight = 152;
constexpr int kEditLeft = 16;
constexpr int kEditWidth = 121 + 16;
constexpr int kEditHeight = 21;
constexpr int kStepTop = 24;
constexpr int kPeriodTop = 72;
constexpr int kLabelGap = 3;  // between a label's bottom and its edit
constexpr int kButtonTop = 120;
constexpr int kButtonWidth = 65;
constexpr int kButtonHeight = 25;
constexpr int kCancelLeft = 112;
constexpr int kOkLeft = 191;

}  // namespace

TFormSetPhaseStep::TFormSetPhaseStep(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowContextHelpButtonHint) {
  setObjectName(QStringLiteral("FormSetPhaseStep"));
  setWindowTitle(QStringLiteral("Set phase step and interval"));
  // Set before the children exist: they inherit this font, and the size hints measured further
  // down depend on it.
  QFont small = font();
  small.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
  small.setPointSize(8);
  setFont(small);

  // Created in tab order: Cancel, OK, then the two values.
  buttonCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  buttonCancel_->setObjectName(QStringLiteral("ButtonCancel"));
  buttonCancel_->setGeometry(kCancelLeft, kButtonTop, kButtonWidth, kButtonHeight);
  buttonOk_ = new QPushButton(QStringLiteral("OK"), this);
  buttonOk_->setObjectName(QStringLiteral("ButtonOK"));
  buttonOk_->setGeometry(kOkLeft, kButtonTop, kButtonWidth, kButtonHeight);
  // No default button: Enter in the dialog clicks nothing.
  for (QPushButton* b : {buttonCancel_, buttonOk_}) {
    // A push button inside a QDialog is auto-default from the start and would become the default
    // on gaining focus, so both flags have to be cleared.
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  connect(buttonCancel_, &QPushButton::clicked, this, [this] { done(kModalResultCancel); });
  connect(buttonOk_, &QPushButton::clicked, this, [this] { done(kModalResultOk); });

  // Builds one value with its arrows. The range goes in before the starting position, and the
  // stored name has to be set before LoadPersistedControls runs at the end of the constructor.
  auto makeValue = [this](const char* name, const char* editName, int min, int max, int position,
                          const char* storedAs, int top) {
    auto* upDown = new TqmUpDown(this);
    upDown->setObjectName(QString::fromLatin1(name));
    upDown->Edit()->setObjectName(QString::fromLatin1(editName));
    upDown->SetMin(min);
    upDown->SetMax(max);
    upDown->SetPosition(position);
    upDown->SetNamedAs(QString::fromLatin1(storedAs));
    // 21 px high unless the font needs more.
    upDown->setGeometry(kEditLeft, top, kEditWidth,
                        std::max(kEditHeight, upDown->minimumSizeHint().height()));
    return upDown;
  };
  upDownPhaseStep_ =
      makeValue("UpDownPhaseStep", "LabeledEditPhaseStep", defaults::kMinPhaseStep,
                defaults::kMaxPhaseStep, defaults::kPhaseStep, "PhaseStep", kStepTop);
  upDownPhaseStepPeriod_ = makeValue("UpDownPhaseStepPeriod", "LabeledEditPhaseStepPeriod",
                                     defaults::kMinPhaseStepPeriod, defaults::kMaxPhaseStepPeriod,
                                     defaults::kPhaseStepPeriod, "PhaseStepPeriod", kPeriodTop);

  // Places a label upwards from its edit, so the edit must already have its geometry. For the step
  // edit at y 24, a label 13 px high lands at 24 - 3 - 13 = 8. The buddy link ties the label to
  // the control it names.
  auto makeLabel = [this](const char* text, QWidget* buddy) {
    auto* label = new QLabel(QString::fromLatin1(text), this);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(buddy);
    const int h = label->sizeHint().height();
    label->setGeometry(kEditLeft, buddy->y() - kLabelGap - h, label->sizeHint().width(), h);
    return label;
  };
  labelPhaseStep_ = makeLabel("Phase step (degrees)", upDownPhaseStep_);
  labelPhaseStepPeriod_ = makeLabel("Step every N seconds", upDownPhaseStepPeriod_);

  // States the focus chain outright, so that it does not depend on the order in which the child
  // widgets were created.
  setTabOrder(buttonCancel_, buttonOk_);
  setTabOrder(buttonOk_, upDownPhaseStep_);
  setTabOrder(upDownPhaseStep_, upDownPhaseStepPeriod_);

  setFixedSize(kClientWidth, kClientHeight);
  // Has to come last: both up-downs must exist, with their names, ranges and defaults, before
  // stored values can replace the defaults.
  LoadPersistedControls(this);
}

TFormSetPhaseStep::~TFormSetPhaseStep() = default;

int TFormSetPhaseStep::ShowModal() { return exec(); }

// Reads the control itself, not the copy saved at showing, so during an edit callers see the value
// being edited.
int32_t TFormSetPhaseStep::GetPhaseStep() const {
  return static_cast<int32_t>(upDownPhaseStep_->Position());
}

int32_t TFormSetPhaseStep::GetPhaseStepPeriod() const {
  return static_cast<int32_t>(upDownPhaseStepPeriod_->Position());
}

// QDialog's own reject() would end with 0, which is neither of the two results. ShowModal would
// then return an unknown value, and hideEvent, which tests for kModalResultCancel, would not put
// the old values back.
void TFormSetPhaseStep::reject() { done(kModalResultCancel); }

void TFormSetPhaseStep::showEvent(QShowEvent* event) {
  // The undo point for hideEvent. It is taken anew at each showing, so Cancel goes back to the
  // values this showing began with, not to the defaults or the stored ones.
  savedPeriod_ = GetPhaseStepPeriod();
  savedStep_ = GetPhaseStep();
  QDialog::showEvent(event);
}

void TFormSetPhaseStep::hideEvent(QHideEvent* event) {
  // Relies on done() setting the result before it hides the dialog. With the step at 6, edited to
  // 45, Cancel gives 6 again, while OK leaves 45 in the control.
  if (result() == kModalResultCancel) {
    upDownPhaseStepPeriod_->SetPosition(savedPeriod_);
    upDownPhaseStep_->SetPosition(savedStep_);
  }
  QDialog::hideEvent(event);
}

void TFormSetPhaseStep::keyPressEvent(QKeyEvent* event) {
  // The dialog has no cancel button, so Esc closes nothing.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // Accepting the event and returning keeps it from QDialog, whose handler would call reject()
    // and close the dialog as cancelled, and from the parent widget.
    event->accept();
    return;
  }
  // Other keys keep QDialog's handling. There Enter looks for a default button to click, and the
  // constructor left none.
  QDialog::keyPressEvent(event);
}

}  // namespace tessimar
