// SPDX-License-Identifier: GPL-3.0-or-later
// With the fonts of this machine, no caption of the dialogs is cut: every label and button is at
// least as large as its text needs and lies wholly inside its parent.
#include <QAbstractButton>
#include <QLabel>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "dialogs/AboutBoxForm.h"
#include "dialogs/FormSetPhaseStep.h"
#include "dialogs/SignalParametersDialog.h"
#include "persist/RegistryVariables.h"

namespace tessimar {
namespace {

void ExpectNothingClipped(QWidget& dialog, int least = 5) {
  dialog.show();
  int checked = 0;
  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    QSize need;
    if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && label->pixmap().isNull()) {
      need = label->sizeHint();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      const QFontMetrics fm(button->font());
      need = QSize(fm.horizontalAdvance(button->text()) + 8, fm.height());
    } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
      need = QSize(spin->fontMetrics().horizontalAdvance(QString::number(spin->maximum())) + 20,
                   spin->minimumSizeHint().height());
    } else {
      continue;
    }
    const QString what = dialog.objectName() + QLatin1Char('.') + w->objectName();
    EXPECT_GE(w->width(), need.width()) << what.toStdString();
    EXPECT_GE(w->height(), need.height()) << what.toStdString();
    const QRect inParent = w->geometry();
    EXPECT_TRUE(w->parentWidget()->rect().contains(inParent)) << what.toStdString();
    ++checked;
  }
  EXPECT_GE(checked, least);
  dialog.hide();
}

TEST(DialogTextFit, PhaseStepDialog) {
  RegistryCompanyName = QStringLiteral("Quillmoor-TextFit");
  TFormSetPhaseStep dialog;
  ExpectNothingClipped(dialog);
}

// Every signal's parameter dialog, the longest labels (the multitone's, the bursts') included.
TEST(DialogTextFit, SignalParametersDialog) {
  for (const char* signal :
       {"sync-sweep", "linear-sweep", "harmonics", "pulse", "bursts", "smpte", "din", "ccif",
        "tones", "measurement-multitone", "periodic-white", "periodic-pink", "band-pink"}) {
    SCOPED_TRACE(signal);
    SignalParametersDialog dialog(signal, QString::fromLatin1(signal), {}, false, {});
    // Its labels, the note and the two buttons at least.
    ExpectNothingClipped(dialog, static_cast<int>(SignalParameterOptions(signal).size()) + 3);
  }
}

TEST(DialogTextFit, AboutBox) {
  TAboutBoxForm about;
  ExpectNothingClipped(about);
}

}  // namespace
}  // namespace tessimar
