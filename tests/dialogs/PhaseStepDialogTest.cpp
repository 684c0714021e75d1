// SPDX-License-Identifier: GPL-3.0-or-later
// The phase-step dialog under the offscreen platform: its layout and captions, the ranges of the
// two values (arrows and typed text), Cancel restoring the values of the last showing, no default
// or cancel button, and the values it persists.
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "PerTestCompany.h"
#include "TestHome.h"
#include "dialogs/FormSetPhaseStep.h"
#include "persist/RegistryVariables.h"
#include "persist/TqmUpDown.h"

namespace tessimar {
namespace {

// Each test stores its values under a company of its own.
class PhaseStepDialogTest : public test::PerTestCompany {
 protected:
  // Opens the dialog modally and runs `act` on it once it is up; returns ShowModal's result.
  static int RunModal(TFormSetPhaseStep& dialog, const std::function<void()>& act) {
    QTimer::singleShot(0, &dialog, [&dialog, act] {
      EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
      act();
    });
    return dialog.ShowModal();
  }

  // Types over the whole text of an edit as a user would (select all, type), then Enter. An empty
  // text means: clear the edit.
  static void Type(TqmUpDown* upDown, const QString& text) {
    QLineEdit* edit = upDown->Edit();
    edit->selectAll();
    if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
};

// The one test here on the program's own company, so the file is the one users get.
TEST_F(PhaseStepDialogTest, FirstRunShowsAndStoresTheDesignValues) {
  RegistryCompanyName = QStringLiteral("Quillmoor");
  const QString file = test::ConfigHome() + QStringLiteral("/Quillmoor/dialogs_tests.conf");
  QFile::remove(file);
  {
    TFormSetPhaseStep dialog;
    EXPECT_EQ(dialog.GetPhaseStep(), 6);
    EXPECT_EQ(dialog.GetPhaseStepPeriod(), 30);
    EXPECT_EQ(dialog.UpDownPhaseStep()->Edit()->text(), QStringLiteral("6"));
    EXPECT_EQ(dialog.UpDownPhaseStepPeriod()->Edit()->text(), QStringLiteral("30"));
    EXPECT_FALSE(QFile::exists(file));
  }
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("\nPhaseStep=6\n")) << text.constData();
  EXPECT_TRUE(text.contains("\nPhaseStepPeriod=30\n")) << text.constData();
}

TEST_F(PhaseStepDialogTest, CancelRestoresOkKeepsAndTheKeptValueIsStoredAtExit) {
  {
    TFormSetPhaseStep dialog;
    int seenWhileOpen = -1;
    EXPECT_EQ(RunModal(dialog,
                       [&] {
                         Type(dialog.UpDownPhaseStep(), QStringLiteral("45"));
                         Type(dialog.UpDownPhaseStepPeriod(), QStringLiteral("120"));
                         seenWhileOpen =
                             dialog.GetPhaseStep();  // readers see the value being edited
                         QTest::mouseClick(dialog.ButtonCancel(), Qt::LeftButton);
                       }),
              kModalResultCancel);
    EXPECT_EQ(seenWhileOpen, 45);
    EXPECT_EQ(dialog.GetPhaseStep(), 6);
    EXPECT_EQ(dialog.GetPhaseStepPeriod(), 30);

    EXPECT_EQ(RunModal(dialog,
                       [&] {
                         Type(dialog.UpDownPhaseStep(), QStringLiteral("45"));
                         QTest::mouseClick(dialog.ButtonOK(), Qt::LeftButton);
                       }),
              kModalResultOk);
    EXPECT_EQ(dialog.GetPhaseStep(), 45);

    // Cancel goes back to the values of the last showing, not to the first ones.
    EXPECT_EQ(RunModal(dialog,
                       [&] {
                         Type(dialog.UpDownPhaseStep(), QStringLiteral("90"));
                         QTest::mouseClick(dialog.ButtonCancel(), Qt::LeftButton);
                       }),
              kModalResultCancel);
    EXPECT_EQ(dialog.GetPhaseStep(), 45);

    // Closed by the window system: the same as Cancel.
    EXPECT_EQ(RunModal(dialog,
                       [&] {
                         Type(dialog.UpDownPhaseStep(), QStringLiteral("100"));
                         dialog.close();
                       }),
              kModalResultCancel);
    EXPECT_EQ(dialog.GetPhaseStep(), 45);
  }
  EXPECT_EQ(Stored(QStringLiteral("PhaseStep")).toInt(), 45);
  EXPECT_EQ(Stored(QStringLiteral("PhaseStepPeriod")).toInt(), 30);
  TFormSetPhaseStep nextRun;
  EXPECT_EQ(nextRun.GetPhaseStep(), 45);
}

TEST_F(PhaseStepDialogTest, EnterAndEscCloseNothing) {
  TFormSetPhaseStep dialog;
  bool stillOpen = false;
  EXPECT_EQ(RunModal(dialog,
                     [&] {
                       QTest::keyClick(dialog.UpDownPhaseStep()->Edit(), Qt::Key_Return);
                       QTest::keyClick(dialog.ButtonCancel(), Qt::Key_Return);
                       QTest::keyClick(&dialog, Qt::Key_Enter);
                       QTest::keyClick(&dialog, Qt::Key_Escape);
                       stillOpen = dialog.isVisible();
                       QTest::mouseClick(dialog.ButtonOK(), Qt::LeftButton);
                     }),
            kModalResultOk);
  EXPECT_TRUE(stillOpen);
  EXPECT_FALSE(dialog.ButtonOK()->isDefault());
  EXPECT_FALSE(dialog.ButtonCancel()->isDefault());
}

// Arrows, page keys and typed text; the position never leaves the range.
TEST_F(PhaseStepDialogTest, RangesHoldAtBothEnds) {
  TFormSetPhaseStep dialog;
  TqmUpDown* step = dialog.UpDownPhaseStep();
  TqmUpDown* period = dialog.UpDownPhaseStepPeriod();
  EXPECT_EQ(step->Min(), 0);
  EXPECT_EQ(step->Max(), 180);
  EXPECT_EQ(period->Min(), 5);
  EXPECT_EQ(period->Max(), 300);

  struct Arrow {
    TqmUpDown* upDown;
    int start;
    Qt::Key key;
    int expected;
  };
  const Arrow arrows[] = {
      {step, 0, Qt::Key_Down, 0},     {step, 1, Qt::Key_Down, 0},
      {step, 180, Qt::Key_Up, 180},   {step, 179, Qt::Key_Up, 180},
      {step, 6, Qt::Key_Up, 7},       {step, 175, Qt::Key_PageUp, 180},
      {period, 5, Qt::Key_Down, 5},   {period, 6, Qt::Key_Down, 5},
      {period, 300, Qt::Key_Up, 300}, {period, 8, Qt::Key_PageDown, 5},
  };
  for (const Arrow& a : arrows) {
    a.upDown->SetPosition(a.start);
    QTest::keyClick(a.upDown->Edit(), a.key);
    EXPECT_EQ(a.upDown->Position(), a.expected)
        << a.upDown->objectName().toStdString() << " " << a.start;
  }

  // What ends in the edit after typing and Enter: digits beyond the range are refused as typed,
  // a number short of the minimum goes to the minimum, letters and signs are refused, and a
  // cleared edit goes back to the value it had.
  struct Typed {
    TqmUpDown* upDown;
    int start;
    const char* text;
    int expected;
  };
  const Typed typed[] = {
      {step, 6, "0", 0},        {step, 6, "180", 180},     {step, 6, "181", 18},
      {step, 6, "999", 99},     {step, 6, "-5", 5},        {step, 6, "abc", 6},
      {step, 6, "4x5", 45},     {step, 6, "", 6},          {period, 30, "5", 5},
      {period, 30, "300", 300}, {period, 30, "301", 30},   {period, 30, "3", 5},
      {period, 30, "0", 5},     {period, 30, "1000", 100}, {period, 30, "x", 30},
      {period, 30, "-10", 10},  {period, 30, "", 30},      {period, 30, "003", 5},
  };
  for (const Typed& t : typed) {
    t.upDown->SetPosition(t.start);
    Type(t.upDown, QString::fromLatin1(t.text));
    EXPECT_EQ(t.upDown->Position(), t.expected)
        << t.upDown->objectName().toStdString() << " typed \"" << t.text << "\"";
    EXPECT_GE(t.upDown->Position(), t.upDown->Min());
    EXPECT_LE(t.upDown->Position(), t.upDown->Max());
    EXPECT_EQ(t.upDown->Edit()->text().toInt(), t.upDown->Position()) << t.text;
  }
}

TEST_F(PhaseStepDialogTest, LayoutCaptionsAndTabOrder) {
  TFormSetPhaseStep dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Set phase step and interval"));
  EXPECT_EQ(dialog.size(), QSize(262, 152));
  const Qt::WindowFlags flags = dialog.windowFlags();
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  EXPECT_TRUE(flags & Qt::WindowContextHelpButtonHint);
  EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);

  EXPECT_EQ(dialog.ButtonCancel()->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(dialog.ButtonOK()->text(), QStringLiteral("OK"));
  EXPECT_EQ(dialog.ButtonCancel()->geometry(), QRect(112, 120, 65, 25));
  EXPECT_EQ(dialog.ButtonOK()->geometry(), QRect(191, 120, 65, 25));
  // Edit and arrows: 137 px wide, at least 21 high (more when the font needs it).
  for (auto [upDown, top] :
       {std::pair{dialog.UpDownPhaseStep(), 24}, std::pair{dialog.UpDownPhaseStepPeriod(), 72}}) {
    EXPECT_EQ(upDown->pos(), QPoint(16, top));
    EXPECT_EQ(upDown->width(), 137);
    EXPECT_GE(upDown->height(), 21);
    EXPECT_LT(upDown->geometry().bottom(), top == 24 ? 72 - 14 : 120);
  }
  EXPECT_EQ(dialog.UpDownPhaseStep()->Edit()->objectName(), QStringLiteral("LabeledEditPhaseStep"));

  // Each label names its edit and sits just above it.
  int labels = 0;
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    ASSERT_NE(label->buddy(), nullptr);
    const QString expected = label->buddy() == dialog.UpDownPhaseStep()
                                 ? QStringLiteral("Phase step (degrees)")
                                 : QStringLiteral("Step every N seconds");
    EXPECT_EQ(label->text(), expected);
    EXPECT_EQ(label->x(), 16);
    EXPECT_LE(label->geometry().bottom(), label->buddy()->y());
    EXPECT_GE(label->y(), label->buddy()->y() - 24);
    ++labels;
  }
  EXPECT_EQ(labels, 2);

  // Tab order: Cancel, OK, the step, the interval, and round again; Cancel has the focus first.
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  EXPECT_EQ(QApplication::focusWidget(), dialog.ButtonCancel());
  const QWidget* expected[] = {dialog.ButtonOK(), dialog.UpDownPhaseStep(),
                               dialog.UpDownPhaseStepPeriod(), dialog.ButtonCancel()};
  for (const QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next)
        << QApplication::focusWidget()->objectName().toStdString() << " instead of "
        << next->objectName().toStdString();
  }
  dialog.hide();
}

}  // namespace
}  // namespace tessimar
