// SPDX-License-Identifier: GPL-3.0-or-later
// The main window without sound: its state after creation (first run and stored settings), the
// handlers of the sweep, level and manual controls, the timers' handlers fired directly, the
// phase-step dialog, the Start/Stop button's keys, and the close that saves.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Resources.h"
#include "WindowTestSupport.h"
#include "app/AppTitle.h"
#include "app/ElidedLabel.h"
#include "app/RadioGroup.h"
#include "app/StartStopButton.h"
#include "dialogs/FormSetPhaseStep.h"
#include "persist/TqmCheckBox.h"
#include "persist/TqmUpDown.h"
#include "synth/Level.h"

namespace tessimar::test {
namespace {

using app::RadioGroup;

// The exact title expected of the main window, of ApplicationTitle() and of the trigger warning's
// box. The version number is part of the string, so changing the version means changing it here
// too.
const QString kCaption = QStringLiteral("Audio Tessimar - Version 1.0.0.1");

// Each accessor finds a control by its Qt object name in the window that w_ holds at that moment,
// so w_ must be assigned from OpenWindow() first. The controls belong to the form: a pointer taken
// before w_.form.reset() must not be used after it, and tests that reopen the window look their
// controls up again.
class FormMainTest : public WindowTest {
 protected:
  RadioGroup* Group(const char* name) const { return w_.Child<RadioGroup>(name); }
  QSlider* Bar(const char* name) const { return w_.Child<QSlider>(name); }
  QLabel* Label(const char* name) const { return w_.Child<QLabel>(name); }
  QCheckBox* Check(const char* name) const { return w_.Child<QCheckBox>(name); }
  QLineEdit* Edit(const char* name) const { return w_.Child<QLineEdit>(name); }
  QWidget* Widget(const char* name) const { return w_.Child<QWidget>(name); }
  // Read-only view of the open window's generator. Tests change the state through the controls and
  // handlers and use this only to see what they did; it is fetched anew at each use because a
  // reopened window has its own generator.
  const Generator& g() const { return w_->generator(); }
};

// Nothing is stored beforehand, so the values seen here come from the program's own defaults. The
// controls are checked first, then the generator fields that their handlers fill, since a control
// can show the right value while its handler has not run.
TEST_F(FormMainTest, FirstRunShowsTheDefaults) {
  w_ = OpenWindow();
  EXPECT_EQ(w_->windowTitle(), kCaption);
  EXPECT_EQ(app::ApplicationTitle(), kCaption);
  EXPECT_EQ(Group("grpFrequencyRange")->ItemIndex(), 2);
  EXPECT_EQ(Group("grpFrequencyRange")->ItemText(2), QStringLiteral("Speech  (300 Hz .. 3 kHz)"));
  EXPECT_EQ(Group("grpSweepMode")->ItemIndex(), 1);
  EXPECT_EQ(Group("grpChannels")->ItemIndex(), 0);
  EXPECT_EQ(Group("grpChannels")->ItemText(1), QStringLiteral("180\u00B0 phase"));
  EXPECT_EQ(Group("RadioGroupWaveform")->ItemIndex(), 0);
  EXPECT_EQ(Group("grpSweepSpeed")->ItemIndex(), 0);
  EXPECT_EQ(Group("grpSweepSpeed")->ItemText(0), QStringLiteral("Fast (smooth)"));
  EXPECT_EQ(w_.Child<QSpinBox>("spnDuration")->value(), 45);
  EXPECT_FALSE(Check("chkOctaveMarker")->isChecked());
  EXPECT_TRUE(Check("chkLeft")->isChecked());
  EXPECT_TRUE(Check("chkRight")->isChecked());
  EXPECT_EQ(Bar("tkbLeftLevel")->value(), 20);
  EXPECT_EQ(Bar("tkbRightLevel")->value(), 20);
  EXPECT_EQ(Label("lblLeftLevel")->text(), QStringLiteral("-20"));
  EXPECT_EQ(Label("lblRightLevel")->text(), QStringLiteral("-20"));
  EXPECT_TRUE(Check("chkDeclick")->isChecked());
  EXPECT_FALSE(Check("chkTrigger")->isChecked());
  EXPECT_FALSE(Check("CheckBoxPhaseStepped")->isChecked());
  EXPECT_TRUE(Check("CheckBoxPhaseStepped")->isEnabled());
  EXPECT_TRUE(Check("CheckBoxPhaseStepped")->isVisible());
  EXPECT_EQ(Edit("edtF1")->text(), QStringLiteral("300"));
  EXPECT_EQ(Edit("edtF2")->text(), QStringLiteral("3000"));
  EXPECT_EQ(Label("lblFMinL")->text(), QStringLiteral("300"));
  EXPECT_EQ(Label("lblFMaxR")->text(), QStringLiteral("3000"));
  // The trigger box starts clear, so creation raises no warning; StoredTriggerWarnsDuringCreation
  // covers the opposite case.
  EXPECT_TRUE(answers_.boxes().empty());

  // The generator as those handlers left it.
  EXPECT_EQ(g().selection.speedMode, kFastSmooth);
  EXPECT_EQ(g().selection.rangeIndex, FrequencyRange::kSpeech);
  EXPECT_EQ(g().selection.f1, 300);
  EXPECT_EQ(g().selection.f2, 3000);
  EXPECT_FALSE(g().selection.sweepLinear);
  EXPECT_EQ(g().selection.stepCount, 180);
  EXPECT_EQ(g().selection.stepMillis, 250);
  // The custom range's own pair is kept apart from f1 and f2: it already holds 200 and 4000 while
  // the Speech range is in force with 300 and 3000.
  EXPECT_EQ(g().selection.userF1, 200);
  EXPECT_EQ(g().selection.userF2, 4000);
  EXPECT_EQ(g().selection.leftGain, LevelToGain(20));
  // A level gives a gain between 0 (channel off) and 1 (position 0), so -1 can equal none of them
  // and the first comparison with the selected gain must find a change.
  EXPECT_EQ(g().leftGainUsed, -1.0L);
  EXPECT_TRUE(g().selection.declick);
  EXPECT_FALSE(g().selection.trigger);
  // 2 means that no nudge is requested; Page Up sets 0 and Page Down sets 1.
  EXPECT_EQ(g().run.nudgeDirection, 2);
  // The 16-bit trigger table: one sine cycle at 0.75 (peak 24575), made with the generator.
  ASSERT_NE(g().tables16.trigger, nullptr);
  // A sine peaks a quarter of the way through its cycle, so a peak at index 8192 belongs to a
  // cycle of 32768 entries. The value is 0.75 * 32767 = 24575.25, cut to 24575.
  EXPECT_EQ(g().tables16.trigger[8192], 24575);
  EXPECT_FALSE(g().run.running);

  auto* button = w_.Child<app::StartStopButton>("BitBtnStartStop");
  EXPECT_EQ(button->text(), QStringLiteral("&Start   "));
  // A null QPixmap has the cache key 0. Without this check two missing glyphs would compare equal
  // in the next line and the test would pass with no picture at all.
  EXPECT_EQ(button->Glyph().cacheKey() == 0, false);
  // The pixels are compared, not the pixmaps' keys, because two pixmaps made separately have
  // different keys even when they show the same picture.
  EXPECT_EQ(button->Glyph().toImage(), resources::LedOffGlyph().toImage());
}

TEST_F(FormMainTest, WindowIsFixedWithItsMenusAndLevelScale) {
  w_ = OpenWindow();
  // Equal minimum and maximum sizes are what keeps the user from resizing the window.
  EXPECT_EQ(w_->minimumSize(), w_->maximumSize());
  EXPECT_FALSE(w_->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w_->windowFlags() & Qt::WindowMinimizeButtonHint);

  QStringList menus;
  // Flattens each menu into one line, "title: entry | entry", with "-" for a separator. Each entry
  // of the menu bar must own a menu, as top->menu() is used unchecked. An entry that opens a
  // submenu adds its title only, not what is inside it.
  for (QAction* top : w_->menuBar()->actions()) {
    QStringList entries;
    for (QAction* a : top->menu()->actions()) {
      entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    menus << top->text() + QStringLiteral(": ") + entries.join(QStringLiteral(" | "));
  }
  // The whole list is compared at once, so adding, renaming or moving a menu entry, or changing
  // its mnemonic, has to be repeated here.
  EXPECT_EQ(menus,
            (QStringList{QStringLiteral("&File: Save &As Wave... | - | E&xit"),
                         QStringLiteral("&Options: Output &Device | &Input Device | Output &Format "
                                        "| &Calibration... | &Levels | - | "
                                        "Describe the signal in saved files"),
                         QStringLiteral("&View: &Signal | &Input Meter | &Measure..."),
                         QStringLiteral("&Test signal: &Sweep speed (as chosen in the "
                                        "window) | - | SMPTE intermodulation (60 Hz + "
                                        "7 kHz, 4:1) | DIN intermodulation (250 Hz + 8 "
                                        "kHz, 4:1) | CCIF twin tone (19 kHz + 20 kHz) | "
                                        "Multitone (31 tones, 1/3 octave) | Tone bursts "
                                        "(20 .. 63 Hz) | Measurement multitone (31 "
                                        "tones, product-free) | Periodic white noise (2^n "
                                        "frames) | Periodic pink noise (2^n frames) | "
                                        "Band-limited pink noise (20 Hz .. 20 kHz) | "
                                        "Synchronized exponential sweep (F1 .. F2) | "
                                        "Linear sweep (F1 .. F2) | Sine with harmonics (F1, "
                                        "2nd .. 10th) | Pulse (F1, duty cycle) | Jitter test "
                                        "(fs/4 + LSB square at fs/192) | DIM intermodulation "
                                        "(3.15 kHz square + 15 kHz, 4:1) | Two or three "
                                        "tones (1 + 1.5 + 2 kHz) | - | &Parameters..."),
                         QStringLiteral("&Help: &About...")}));

  // Nine labels "0" .. "-40" top to bottom; "0", "-5" red, "-10" olive yellow, the rest green.
  QList<QLabel*> scale;
  // The group box holds other labels too, so the scale's are picked by the start of their object
  // names.
  for (QLabel* label : w_.Child<QWidget>("GroupBox1")->findChildren<QLabel*>()) {
    if (label->objectName().startsWith(QStringLiteral("LevelScale"))) scale << label;
  }
  // Stops the test here if the number is wrong, because the loop below indexes nine entries
  // without checking.
  ASSERT_EQ(scale.size(), 9);
  // findChildren does not promise an order from top to bottom, so the labels are sorted by their
  // vertical place before text and colour are matched to k.
  std::sort(scale.begin(), scale.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
  for (int k = 0; k < 9; ++k) {
    // The scale falls by 5 a label: k = 0 gives "0", k = 3 gives "-15" and k = 8 gives "-40".
    EXPECT_EQ(scale[k]->text(), QString::number(-5 * k));
    const QColor colour = scale[k]->palette().color(QPalette::WindowText);
    const QColor expected = k < 2    ? QColor(255, 0, 0)
                            : k == 2 ? QColor(140, 140, 48)
                                     : QColor(0, 128, 0);
    EXPECT_EQ(colour, expected) << scale[k]->text().toStdString();
  }
  EXPECT_EQ(Bar("tkbLeftLevel")->minimum(), 0);
  // The bar's position is the level below full scale, so its range goes one step past the scale's
  // last label, -40.
  EXPECT_EQ(Bar("tkbLeftLevel")->maximum(), 41);
  EXPECT_EQ(Bar("tkbRightLevel")->maximum(), 41);
  EXPECT_EQ(Label("LabelOutputdB")->palette().color(QPalette::WindowText), QColor(0, 128, 0));
}

// Fills the changing labels with long texts, then compares the room each label and button has with
// the room its text needs. The texts must be set before measuring, because a size hint follows the
// current text.
TEST_F(FormMainTest, NoTextIsClipped) {
  w_ = OpenWindow();
  // Widest texts the labels take while the program runs.
  Label("lblFLeft")->setText(QStringLiteral("20000 Hz"));
  Label("lblFRight")->setText(QStringLiteral("20000 Hz"));
  Label("lblFnow")->setText(QStringLiteral("fast (stepped)"));
  Label("lblLastMarker")->setText(QStringLiteral("Last at:\n14142 Hz"));
  Label("lblLeftLevel")->setText(QStringLiteral("Off"));
  Label("lblFMinL")->setText(QStringLiteral("20000"));
  for (QWidget* widget : w_->findChildren<QWidget*>()) {
    if (qobject_cast<QLabel*>(widget) == nullptr &&
        qobject_cast<QAbstractButton*>(widget) == nullptr) {
      continue;
    }
    // findChildren goes down into dialogs the form owns and into Qt's internal helper widgets as
    // well. The helpers have no object name or one that starts with "qt_", so the name tells them
    // from the program's controls.
    if (widget->window() != w_.form.get() || widget->objectName().isEmpty() ||
        widget->objectName().startsWith(QStringLiteral("qt_"))) {
      continue;  // the dialogs' own controls are checked by their tests
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      // A push button's size hint has a style minimum; what matters is its caption.
      QString caption = button->text();
      // The ampersand only marks the shortcut letter and takes no width when drawn. A caption with
      // a literal "&&" would lose both characters here and be measured too narrow.
      caption.remove(QLatin1Char('&'));
      // 30 pixels must stay free beside the caption: a button 100 pixels wide may carry at most 70
      // pixels of text.
      EXPECT_LE(button->fontMetrics().horizontalAdvance(caption) + 30, button->width())
          << widget->objectName().toStdString();
      continue;
    }
    const QSize hint = widget->sizeHint();
    EXPECT_LE(hint.width(), widget->width()) << widget->objectName().toStdString();
    // Height has a tolerance that width does not: a hint of 18 pixels still passes in a widget 16
    // high.
    EXPECT_LE(hint.height(), widget->height() + 2) << widget->objectName().toStdString();
  }
  // The groups' radio buttons have no object names of their own, so the loop above skips them;
  // here they are reached through their group.
  for (const char* name : {"grpSweepSpeed", "grpFrequencyRange", "grpChannels", "grpSweepMode",
                           "RadioGroupWaveform"}) {
    RadioGroup* group = Group(name);
    for (int i = 0; i < group->Count(); ++i) {
      QRadioButton* b = group->Button(i);
      EXPECT_LE(b->sizeHint().width(), b->width()) << name << " " << i;
      // A child's geometry is in its parent's coordinates, so it can be compared with the group's
      // content rectangle directly. This catches a button pushed partly out of the frame even when
      // it is wide enough for its text.
      EXPECT_TRUE(group->contentsRect().contains(b->geometry())) << name << " " << i;
    }
  }
}

// The status line's two parts, a long note and the device playing, stay inside the window, apart:
// a text the room cannot hold is shortened in the middle (its beginning and its end in sight),
// and its tooltip is the whole text.
TEST_F(FormMainTest, TheStatusLineShortensWhatDoesNotFitInTheMiddle) {
  // A name that matches no device present makes the note appear, and its length makes the note too
  // wide for the status line.
  const QString gone = QStringLiteral("USB Audio Interface with a Very Long Product Name Rev 2");
  StoreSettings({{QStringLiteral("OutputDevice"), gone}});
  w_ = OpenWindow();
  auto* note = w_.Child<app::ElidedLabel>("lblStatusNote");
  auto* device = w_.Child<app::ElidedLabel>("lblOutputDevice");
  ASSERT_TRUE(note != nullptr && device != nullptr);
  const QString noteText = QStringLiteral(
                               "The output device \"%1\" is not there: playing on the "
                               "default output.")
                               .arg(gone);
  // An assertion, not an expectation, since the shortening checks below are measured against this
  // exact text.
  ASSERT_EQ(note->text(), noteText);
  w_.Child<QPushButton>("BitBtnStartStop")->click();  // into the ALSA file device
  // The device text is not there the moment click() returns, so the test keeps looking for up to
  // 3000 ms. Only the beginning is compared, as the device name follows it.
  ASSERT_TRUE(
      WaitFor([&] { return device->text().startsWith(QStringLiteral("Playing on")); }, 3000));
  // The new text changes how the line's room is shared out. The pending layout events must run
  // before any geometry or shown text is read, or the old places would be measured.
  QApplication::processEvents();
  const QString deviceText = device->text();
  EXPECT_TRUE(deviceText.endsWith(QStringLiteral("44.1 kHz 16-bit"))) << deviceText.toStdString();
  // Neither widens the window beyond its client area.
  EXPECT_EQ(w_->width(), w_.Child<QWidget>("FormMainClient")->width());
  const QRect line = w_.Child<QWidget>("StatusBar")->rect();
  EXPECT_LE(line.width(), w_->width());
  // The first pair fixes the element type as label pointer and QString, and the second braces
  // convert to it. Both labels get the same checks.
  for (const auto& [label, whole] : {std::pair{note, noteText}, {device, deviceText}}) {
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_TRUE(line.contains(label->geometry()))
        << label->geometry().x() << "+" << label->geometry().width();
    // text() must go on giving the full text; only shownText() may be shorter. Code that reads the
    // label, as the wait above does, relies on this.
    EXPECT_EQ(label->text(), whole);
    EXPECT_EQ(label->toolTip(), whole);
    const QString shown = label->shownText();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    // A text that fits is shown whole and has no ellipsis to look for, so the device label may
    // skip this part. The note may not: it is required below to be shortened.
    if (shown != whole) {
      // Shortened in the middle: the same beginning and end around one ellipsis.
      const qsizetype cut = shown.indexOf(QChar(0x2026));
      // For "abcdef" shown as "ab…f", cut is 2: "ab" must begin the whole text, "f" must end it,
      // and 4 - 1 - 2 = 1 character stands after the ellipsis.
      ASSERT_GT(cut, 0) << shown.toStdString();
      EXPECT_TRUE(whole.startsWith(shown.left(cut))) << shown.toStdString();
      EXPECT_TRUE(whole.endsWith(shown.mid(cut + 1))) << shown.toStdString();
      // endsWith() is true for an empty string, so the check above would also accept a text cut
      // off at its end; this one demands a visible tail.
      EXPECT_GT(shown.size() - 1 - cut, 0) << shown.toStdString();
    }
  }
  // The note, being the longer, is the one that gives way; the two do not overlap.
  EXPECT_NE(note->shownText(), noteText);
  EXPECT_LE(note->geometry().right(), device->geometry().left());
}

// Tab goes through the controls as the eye reads the window: down the left column, the middle
// one (sweep mode, the speeds with what stands beside them, F1, F2), the right one, then Start
// and Exit, and round to the first again. Each control is named once, by the control it
// belongs to (a radio group for its buttons, the spin box for its edit field).
// A stored input device that is not there: the Input Device menu ticks the default, the status
// line says so, and the stored choice stays (it may be plugged in again).
TEST_F(FormMainTest, AStoredInputThatIsNotThereIsNotedAndKept) {
  const QString gone = QStringLiteral("Unplugged Microphone");
  // Stores a name that no present device carries, which is what makes the window fall back to the
  // default input.
  StoreSettings({{QStringLiteral("InputDevice"), gone}});
  w_ = OpenWindow();
  EXPECT_TRUE(w_.Child<app::ElidedLabel>("lblStatusNote")
                  ->text()
                  .startsWith(QStringLiteral("The input device \"Unplugged Microphone\" is not "
                                             "there: reading the default input")));
  EXPECT_EQ(w_->inputDeviceId(), "");
  auto* menu = w_.Child<QMenu>("OptionsInputDevice");
  ASSERT_NE(menu, nullptr);
  // Gathers each ticked entry instead of testing the default alone, so that a second tick left on
  // another device would also fail the comparison.
  QStringList ticked;
  for (QAction* a : menu->actions()) {
    if (a->isChecked()) ticked << a->text();
  }
  EXPECT_EQ(ticked, QStringList{QStringLiteral("Default input")});
  EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Default input"));
  // The form is destroyed before the store is read, so anything it writes on its way out is
  // already there. The missing device's name must survive that, though the window was reading the
  // default input.
  w_.form.reset();
  EXPECT_EQ(StoredSettings().at(QStringLiteral("InputDevice")), gone);
}

// Compares two lists for each speed: the fixed order, reduced to the controls that are shown and
// enabled just then, and the names met by walking Qt's focus chain once round from the first radio
// button. No key is pressed, so keyboard focus plays no part.
TEST_F(FormMainTest, TabFollowsTheWindowColumnByColumn) {
  w_ = OpenWindow();
  const QStringList order = {QStringLiteral("grpFrequencyRange"),
                             QStringLiteral("RadioGroupWaveform"),
                             QStringLiteral("tkbLeftFrequency"),
                             QStringLiteral("tkbRightFrequency"),
                             QStringLiteral("chkLockFrequencies"),
                             QStringLiteral("grpSweepMode"),
                             QStringLiteral("grpSweepSpeed"),
                             QStringLiteral("chkDeclick"),
                             QStringLiteral("chkTrigger"),
                             QStringLiteral("spnDuration"),
                             QStringLiteral("edtF1"),
                             QStringLiteral("edtF2"),
                             QStringLiteral("chkOctaveMarker"),
                             QStringLiteral("tkbLeftLevel"),
                             QStringLiteral("tkbRightLevel"),
                             QStringLiteral("chkLeft"),
                             QStringLiteral("chkRight"),
                             QStringLiteral("grpChannels"),
                             QStringLiteral("CheckBoxPhaseStepped"),
                             QStringLiteral("BitBtnStartStop"),
                             QStringLiteral("btnExit")};
  // "Manual" (the manual bars), "Fast (smooth)" (de-click, trigger), "Slow" (duration, marker).
  for (const int speed : {4, 0, 2}) {
    SCOPED_TRACE(speed);
    ClickItem(w_, "grpSweepSpeed", speed);
    QStringList expected;
    for (const QString& name : order) {
      const QWidget* c = Widget(name.toLatin1().constData());
      ASSERT_NE(c, nullptr) << name.toStdString();
      // Visibility is asked relative to the form, and disabled controls are dropped too, because
      // Tab skips both. Under "Manual", for example, chkDeclick and spnDuration are disabled and
      // leave the list.
      if (c->isVisibleTo(w_.form.get()) && c->isEnabled()) expected << name;
    }
    QStringList visited;
    QWidget* first = Group("grpFrequencyRange")->Button(0);
    QWidget* w = first;
    // The walk normally ends on coming back to the first button. The limit of 200 stops keeps a
    // chain that never returns there from hanging the test; the lists then differ and the test
    // fails.
    for (int step = 0; step < 200; ++step) {
      QWidget* named = w;
      // Climbs to the nearest ancestor with a name of its own: a radio button becomes its group,
      // and the spin box's inner edit field, whose name starts with "qt_", becomes spnDuration.
      while (named->objectName().isEmpty() ||
             named->objectName().startsWith(QStringLiteral("qt_"))) {
        named = named->parentWidget();
      }
      // Neighbouring stops in the same control count once, so a group's buttons give one entry.
      // Returning to a control after leaving it adds it again, which makes a split group fail.
      if (visited.isEmpty() || visited.back() != named->objectName()) {
        visited << named->objectName();
      }
      // The next widget Tab stops at: in the focus chain, taking Tab, shown and enabled.
      do {
        // Moves at least one widget on, then past those Tab would not stop at. The chain is a
        // ring, so the test against the first widget ends this loop even if nothing else takes
        // Tab. The window test in the condition leaves out the controls of dialogs that the form
        // owns.
        w = w->nextInFocusChain();
      } while (w != first &&
               !((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
                 w->isVisibleTo(w_.form.get()) && w->isEnabled() && w->window() == w_.form.get()));
      if (w == first) break;
    }
    // Joined into one string each, so that a failure prints both orders in full.
    EXPECT_EQ(visited.join(QLatin1Char(' ')).toStdString(),
              expected.join(QLatin1Char(' ')).toStdString());
  }
}

TEST_F(FormMainTest, StoredTriggerWarnsDuringCreation) {
  StoreSettings({{QStringLiteral("RHStriggerOP"), QStringLiteral("1")}});
  w_ = OpenWindow(false);  // not shown yet: the warning comes from creation itself
  // Must hold before front() is called, which is undefined on an empty list.
  ASSERT_EQ(answers_.boxes().size(), 1U);
  const ModalAnswerer::Box box = answers_.boxes().front();
  EXPECT_EQ(box.title, kCaption);
  EXPECT_EQ(box.icon, static_cast<int>(QMessageBox::NoIcon));
  EXPECT_TRUE(box.text.contains(QStringLiteral("loud"))) << box.text.toStdString();
  EXPECT_TRUE(box.text.contains(QStringLiteral("oscilloscope")));
  // Centred over the window, where the window will appear (not at the screen's corner).
  const QPoint offset = box.geometry.center() - w_->frameGeometry().center();
  EXPECT_LE(offset.manhattanLength(), 4)
      << "box at " << box.geometry.x() << "," << box.geometry.y() << ", window centre "
      << w_->frameGeometry().center().x() << "," << w_->frameGeometry().center().y();
  // Rules out a box that was recorded without a size, for which the centre above would say little.
  EXPECT_FALSE(box.geometry.isEmpty());
  EXPECT_TRUE(Check("chkTrigger")->isChecked());
  EXPECT_TRUE(g().selection.trigger);

  // Once per check; clearing shows nothing.
  w_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w_.form.get()));
  ClickCheck(Check("chkTrigger"));
  EXPECT_FALSE(g().selection.trigger);
  EXPECT_EQ(answers_.boxes().size(), 1U);
  ClickCheck(Check("chkTrigger"));
  EXPECT_TRUE(g().selection.trigger);
  EXPECT_EQ(answers_.boxes().size(), 2U);
}

// Index 4 is the custom range, whose limits come from the UserF1 and UserF2 keys. They have to
// reach the edit fields, the end labels beside the bars and the generator alike.
TEST_F(FormMainTest, StoredCustomRangeRestoresItsFrequencies) {
  StoreSettings({{QStringLiteral("UserF1"), QStringLiteral("123")},
                 {QStringLiteral("UserF2"), QStringLiteral("4567")},
                 {QStringLiteral("FrequencyRange"), QStringLiteral("4")}});
  w_ = OpenWindow();
  EXPECT_EQ(Group("grpFrequencyRange")->ItemIndex(), 4);
  EXPECT_EQ(Edit("edtF1")->text(), QStringLiteral("123"));
  EXPECT_EQ(Edit("edtF2")->text(), QStringLiteral("4567"));
  EXPECT_EQ(Label("lblFMinL")->text(), QStringLiteral("123"));
  EXPECT_EQ(Label("lblFMinR")->text(), QStringLiteral("123"));
  EXPECT_EQ(Label("lblFMaxL")->text(), QStringLiteral("4567"));
  EXPECT_EQ(g().selection.f1, 123);
  EXPECT_EQ(g().selection.f2, 4567);
  EXPECT_EQ(g().selection.rangeIndex, FrequencyRange::kCustom);
}

TEST_F(FormMainTest, StoredSweepSpeedIsClampedOrLeftUnselected) {
  struct Case {
    const char* stored;
    int index;
    SpeedMode mode;
  };
  // 12 is past the last item (8, "No sweep"); -1 selects nothing and runs no handler, so the
  // mode keeps its initial kFastStepped; "3" is "Slow - loop".
  for (const Case c :
       {Case{"12", 8, kNoSweep}, Case{"-1", -1, kFastStepped}, Case{"3", 3, kSlowLoop}}) {
    SCOPED_TRACE(c.stored);
    StoreSettings({{QStringLiteral("SweepSpeed"), QString::fromLatin1(c.stored)}});
    w_ = OpenWindow();
    EXPECT_EQ(Group("grpSweepSpeed")->ItemIndex(), c.index);
    EXPECT_EQ(g().selection.speedMode, c.mode);
    // Closing a window saves its settings, so the old one must be closed and destroyed before the
    // next case stores its speed; a later save could replace the value under test.
    w_.form->close();
    w_.form.reset();
  }
}

// Each row of the table is the complete state expected of one speed, and no row may depend on what
// was chosen before it.
TEST_F(FormMainTest, SweepSpeedSetsModeAndDependentControls) {
  w_ = OpenWindow();
  // f1 and f2 say whether the edit fields are visible; fastOptions, slowOptions and manual say
  // whether a set of controls is enabled; now is the text left in lblFnow. The fields are hidden
  // when unused, while the other controls stay in sight and turn grey.
  struct Row {
    int item;
    SpeedMode code;
    bool f1, f2, fastOptions, slowOptions, manual;
    const char* now;
  };
  // The item's text decides the code: "Fast (smooth)" is kFastSmooth although it comes first.
  const Row rows[] = {
      {0, kFastSmooth, true, true, true, false, false, "fast (smooth)"},
      {1, kFastStepped, true, true, true, false, false, "fast (stepped)"},
      {2, kSlow, true, true, false, true, false, "slow"},
      {3, kSlowLoop, true, true, false, true, false, "slow - loop"},
      {4, kManual, true, true, false, false, true, "manual"},
      {5, kWhiteNoise, false, false, false, false, false, "white noise"},
      {6, kPinkNoise, false, false, false, false, false, "pink noise"},
      {7, kImpulse, false, false, false, false, false, "impulse"},
      {8, kNoSweep, true, false, false, false, false, "no sweep"},
  };
  // Walk every pair of modes in both directions, so each row is reached from each other one.
  for (const Row& from : rows) {
    // Nine speeds give 9 * 8 = 72 ordered pairs. A handler that enables something and relies on
    // another to disable it again shows up in at least one of them.
    for (const Row& row : rows) {
      if (from.item == row.item) continue;
      ClickItem(w_, "grpSweepSpeed", from.item);
      ClickItem(w_, "grpSweepSpeed", row.item);
      SCOPED_TRACE(Group("grpSweepSpeed")->ItemText(row.item).toStdString() + " after " +
                   Group("grpSweepSpeed")->ItemText(from.item).toStdString());
      EXPECT_EQ(g().selection.speedMode, row.code);
      EXPECT_EQ(Edit("edtF1")->isVisible(), row.f1);
      EXPECT_EQ(Edit("edtF2")->isVisible(), row.f2);
      EXPECT_EQ(Check("chkDeclick")->isEnabled(), row.fastOptions);
      EXPECT_EQ(Check("chkTrigger")->isEnabled(), row.fastOptions);
      for (const char* name : {"spnDuration", "chkOctaveMarker", "lblLastMarker"}) {
        EXPECT_EQ(Widget(name)->isEnabled(), row.slowOptions) << name;
      }
      for (const char* name :
           {"tkbLeftFrequency", "tkbRightFrequency", "chkLockFrequencies", "lblFMinL", "lblFMinR",
            "lblFMaxL", "lblFMaxR", "lblFLeft", "lblFRight"}) {
        EXPECT_EQ(Widget(name)->isEnabled(), row.manual) << name;
      }
      EXPECT_EQ(Label("lblFnow")->text(), QString::fromLatin1(row.now));
      // Changing the speed must leave no nudge request behind.
      EXPECT_EQ(g().run.nudgeDirection, 2);
      // The check states themselves never change.
      EXPECT_TRUE(Check("chkDeclick")->isChecked());
    }
  }
}

// The bars run upside down: position 180 is F1, position 1 is F2, and 179 steps lie between them.
// Each case enters "Manual" afresh, moves the left bar and compares the label, the locked right
// bar and the exact frequency.
TEST_F(FormMainTest, ManualBarsMapPositionsToFrequencies) {
  w_ = OpenWindow();
  ClickItem(w_, "grpFrequencyRange", 0);  // Wide: 20 .. 20000 Hz
  struct Case {
    int sweepItem;  // 0 Linear, 1 Log
    int position;
    const char* text;
  };
  const Case cases[] = {{0, 180, "20 Hz"}, {0, 90, "10066 Hz"}, {0, 1, "20000 Hz"},
                        {1, 180, "20 Hz"}, {1, 90, "645 Hz"},   {1, 1, "20000 Hz"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sweepItem) + " " + std::to_string(c.position));
    ClickItem(w_, "grpSweepMode", c.sweepItem);
    // Leaving "Manual" and coming back puts both bars at 180 again; without it a case would start
    // from where the previous one left them.
    ClickItem(w_, "grpSweepSpeed", 0);
    ClickItem(w_, "grpSweepSpeed", 4);  // Manual: bars 1..180, both at 180 (f1)
    QSlider* left = Bar("tkbLeftFrequency");
    QSlider* right = Bar("tkbRightFrequency");
    EXPECT_EQ(left->minimum(), 1);
    EXPECT_EQ(left->maximum(), 180);
    EXPECT_EQ(left->pageStep(), 10);
    EXPECT_EQ(right->maximum(), 180);
    EXPECT_EQ(right->pageStep(), 10);
    // A slider reports only a real change. The bars stand at 180 here, so setting 180 at once
    // would run no handler; the detour by 100 makes each case's own position a change.
    left->setValue(100);
    left->setValue(c.position);
    EXPECT_EQ(Label("lblFLeft")->text(), QString::fromLatin1(c.text));
    // Locked: the right bar follows and both frequencies are the same number.
    EXPECT_EQ(right->value(), c.position);
    EXPECT_EQ(Label("lblFRight")->text(), QString::fromLatin1(c.text));
    EXPECT_EQ(g().run.rightFrequency, g().run.leftFrequency);
    // With p = 90 in Wide, linear gives 19980 * 90 / 179 + 20 = 10065.8, shown as 10066 Hz. Log
    // uses the ratio 20000 / 20 = 1000: exp(ln 1000 * 90 / 179) * 20 = 644.8, shown as 645 Hz.
    const double expected = c.sweepItem == 0
                                ? 19980.0 * (180 - c.position) / 179.0 + 20.0
                                : std::exp(std::log(1000.0) * (180 - c.position) / 179.0) * 20.0;
    // The tolerance is relative, one part in 10^9, so it is equally strict at 20 Hz and at 20000
    // Hz.
    EXPECT_NEAR(static_cast<double>(g().run.leftFrequency), expected, 1e-9 * expected);
  }
  // Lock off: the right bar keeps its place and frequency; checking the lock moves nothing.
  ClickCheck(Check("chkLockFrequencies"));
  EXPECT_FALSE(g().selection.lockFrequencies);
  const long double rightBefore = g().run.rightFrequency;
  Bar("tkbLeftFrequency")->setValue(100);
  // The last case left both bars at 1, and with the lock off the right one must still be there
  // after the left has moved to 100.
  EXPECT_EQ(Bar("tkbRightFrequency")->value(), 1);
  EXPECT_EQ(g().run.rightFrequency, rightBefore);
  ClickCheck(Check("chkLockFrequencies"));
  EXPECT_EQ(Bar("tkbRightFrequency")->value(), 1);

  // Choosing a speed while both bars stand at Max leaves the bare F1 text under them.
  Bar("tkbLeftFrequency")->setValue(180);
  Bar("tkbRightFrequency")->setValue(180);
  ClickItem(w_, "grpSweepSpeed", 8);
  // Plain "20", not "20 Hz": the unit is absent from the text that the speed's handler writes,
  // unlike the one written when a bar moves.
  EXPECT_EQ(Label("lblFLeft")->text(), QStringLiteral("20"));
  EXPECT_EQ(Label("lblFRight")->text(), QStringLiteral("20"));
}

// The waveform, the lock and the manual bars' places come back in keys of their own; a file of
// an older version, without those keys, gives the first-run state.
TEST_F(FormMainTest, WaveformLockAndManualBarsComeBackFromTheirOwnKeys) {
  StoreSettings({{QStringLiteral("FrequencyRange"), QStringLiteral("0")},  // Wide
                 {QStringLiteral("SweepSpeed"), QStringLiteral("4")}});    // Manual
  w_ = OpenWindow();
  EXPECT_EQ(Group("RadioGroupWaveform")->ItemIndex(), 0);
  EXPECT_TRUE(Check("chkLockFrequencies")->isChecked());
  EXPECT_EQ(Bar("tkbLeftFrequency")->value(), 180);
  EXPECT_EQ(Bar("tkbRightFrequency")->value(), 180);

  ClickItem(w_, "RadioGroupWaveform", 1);  // Square
  // The lock has to be off first, so that the two bars can hold different places, 90 and 30.
  ClickCheck(Check("chkLockFrequencies"));
  Bar("tkbLeftFrequency")->setValue(90);
  Bar("tkbRightFrequency")->setValue(30);
  w_->close();
  // Closing saves, and the form is gone before the store is read and the next window opens, so the
  // two windows never exist side by side.
  w_.form.reset();
  const auto stored = StoredSettings();
  EXPECT_EQ(stored.at(QStringLiteral("Waveform")), QStringLiteral("1"));
  EXPECT_EQ(stored.at(QStringLiteral("LockFrequencies")), QStringLiteral("0"));
  EXPECT_EQ(stored.at(QStringLiteral("LeftFrequencyBar")), QStringLiteral("90"));
  EXPECT_EQ(stored.at(QStringLiteral("RightFrequencyBar")), QStringLiteral("30"));

  w_ = OpenWindow();
  EXPECT_EQ(Group("RadioGroupWaveform")->ItemIndex(), 1);
  EXPECT_EQ(g().selection.waveform, Waveform::kSquare);
  EXPECT_FALSE(Check("chkLockFrequencies")->isChecked());
  EXPECT_FALSE(g().selection.lockFrequencies);
  EXPECT_EQ(Bar("tkbLeftFrequency")->value(), 90);
  EXPECT_EQ(Bar("tkbRightFrequency")->value(), 30);
  EXPECT_EQ(Label("lblFLeft")->text(), QStringLiteral("645 Hz"));  // Wide, Log, position 90
  EXPECT_NEAR(static_cast<double>(g().run.leftFrequency),
              std::exp(std::log(1000.0) * 90 / 179.0) * 20.0, 1e-6);
  // A smaller position is a higher frequency: position 30 gives exp(ln 1000 * 150 / 179) * 20,
  // about 6.5 kHz, against 645 Hz at 90.
  EXPECT_GT(g().run.rightFrequency, g().run.leftFrequency);

  // Kept under another speed too, but only "Manual" puts the bars back.
  ClickItem(w_, "grpSweepSpeed", 0);
  w_->close();
  w_.form.reset();
  EXPECT_EQ(StoredSettings().at(QStringLiteral("Waveform")), QStringLiteral("1"));
  w_ = OpenWindow();
  // This window opens under "Fast (smooth)", so the stored 90 is not applied. Choosing "Manual"
  // afterwards starts at 180 like any other change to that speed.
  EXPECT_EQ(Bar("tkbLeftFrequency")->value(), Bar("tkbLeftFrequency")->maximum());
  ClickItem(w_, "grpSweepSpeed", 4);
  EXPECT_EQ(Bar("tkbLeftFrequency")->value(), 180);
}

TEST_F(FormMainTest, CustomRangeAndSweepModeHandlers) {
  w_ = OpenWindow();
  ClickItem(w_, "grpFrequencyRange", 4);
  EXPECT_EQ(Edit("edtF1")->text(), QStringLiteral("200"));
  EXPECT_EQ(Edit("edtF2")->text(), QStringLiteral("4000"));
  EXPECT_EQ(Label("lblFMinL")->text(), QStringLiteral("200"));
  EXPECT_EQ(Label("lblFMaxL")->text(), QStringLiteral("4000"));
  // lblFnow carries the last choice made, whichever group it came from: here the range, further
  // down the sweep mode.
  EXPECT_EQ(Label("lblFnow")->text(), QStringLiteral("custom"));
  EXPECT_EQ(g().selection.f1, 200);
  EXPECT_EQ(g().selection.f2, 4000);
  // Typing changes the end labels only; the fields stay until a start or a range choice.
  QTest::keyClicks(Edit("edtF1"), QStringLiteral("7"));
  // The field's cursor stands after the text the program put there, so the typed 7 is appended:
  // "200" becomes "2007".
  EXPECT_EQ(Label("lblFMinL")->text(), QStringLiteral("2007"));
  EXPECT_EQ(g().selection.f1, 200);
  ClickItem(w_, "grpFrequencyRange", 3);
  // Choosing a preset range replaces what was typed: F1 becomes 50, not 2007.
  EXPECT_EQ(g().selection.f1, 50);
  EXPECT_EQ(g().selection.f2, 1000);
  EXPECT_EQ(Label("lblFnow")->text(), QStringLiteral("lf"));
  ClickItem(w_, "grpSweepMode", 0);
  EXPECT_TRUE(g().selection.sweepLinear);
  EXPECT_EQ(Label("lblFnow")->text(), QStringLiteral("linear"));
  ClickItem(w_, "grpSweepMode", 1);
  EXPECT_FALSE(g().selection.sweepLinear);
  ClickItem(w_, "grpChannels", 3);
  EXPECT_EQ(g().selection.channelMode, ChannelMode::k90);
  ClickItem(w_, "RadioGroupWaveform", 1);
  EXPECT_EQ(g().selection.waveform, Waveform::kSquare);
}

// Channel item 2 is "Independent"; in the other three a move of either level bar carries the other
// along.
TEST_F(FormMainTest, LevelBarsLockExceptInIndependent) {
  w_ = OpenWindow();
  struct Case {
    int channels;
    bool follows;
  };
  for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{3, true}}) {
    SCOPED_TRACE(c.channels);
    ClickItem(w_, "grpChannels", c.channels);
    // Adding the channel index gives each case values of its own (10, 11, 12, 13 and 30 to 33), so
    // a bar cannot match by still holding the value of the case before.
    Bar("tkbLeftLevel")->setValue(10 + c.channels);
    // Comparing the equality with follows checks both directions: the bar must move when locked
    // and must stay when independent.
    EXPECT_EQ(Bar("tkbRightLevel")->value() == 10 + c.channels, c.follows);
    Bar("tkbRightLevel")->setValue(30 + c.channels);
    EXPECT_EQ(Bar("tkbLeftLevel")->value() == 30 + c.channels, c.follows);
    EXPECT_EQ(Label("lblLeftLevel")->text(),
              QStringLiteral("-") + QString::number(Bar("tkbLeftLevel")->value()));
  }
  // Leaving "Independent" does not align bars that differ; the next move does.
  ClickItem(w_, "grpChannels", 2);
  Bar("tkbLeftLevel")->setValue(5);
  Bar("tkbRightLevel")->setValue(25);
  ClickItem(w_, "grpChannels", 0);
  EXPECT_EQ(Bar("tkbLeftLevel")->value(), 5);
  EXPECT_EQ(Bar("tkbRightLevel")->value(), 25);
  Bar("tkbLeftLevel")->setValue(6);
  EXPECT_EQ(Bar("tkbRightLevel")->value(), 6);
}

// The label is a minus sign followed by the position, which is why position 0 reads "-0". The gain
// is compared exactly, so label and gain must come from the same position.
TEST_F(FormMainTest, LevelTextsAndGains) {
  w_ = OpenWindow();
  struct Case {
    int position;
    const char* text;
  };
  for (const Case c : {Case{0, "-0"}, Case{20, "-20"}, Case{41, "-41"}}) {
    Bar("tkbLeftLevel")->setValue(c.position);
    EXPECT_EQ(Label("lblLeftLevel")->text(), QString::fromLatin1(c.text));
    EXPECT_EQ(g().selection.leftGain, LevelToGain(c.position));
  }
  // The loop ended at position 41. The gain is 10^(-position / 20), and 41 / 20 = 2.05.
  EXPECT_EQ(g().selection.leftGain, std::pow(10.0L, -2.05L));
  Bar("tkbLeftLevel")->setValue(0);
  EXPECT_EQ(g().selection.leftGain, 1.0L);
  // Switching the channel off sets its gain to 0 without moving the bar, so checking the box again
  // brings back "-0" and gain 1.
  ClickCheck(Check("chkLeft"));
  EXPECT_EQ(Label("lblLeftLevel")->text(), QStringLiteral("Off"));
  EXPECT_EQ(g().selection.leftGain, 0.0L);
  // The channels are not independent here, so the right bar followed the left to position 0;
  // switching off the left channel must not touch its gain.
  EXPECT_EQ(g().selection.rightGain, 1.0L);
  ClickCheck(Check("chkLeft"));
  EXPECT_EQ(Label("lblLeftLevel")->text(), QStringLiteral("-0"));
  EXPECT_EQ(g().selection.leftGain, 1.0L);
}

// Calls the timer's handler directly instead of waiting out its 1000 ms.
TEST_F(FormMainTest, LevelTimerFiringAppliesTheChange) {
  w_ = OpenWindow();
  auto* timer = w_.Child<QTimer>("TimerLevelChg");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isSingleShot());
  EXPECT_EQ(timer->interval(), 1000);
  // Creation armed it; its firing finds the gains changed (the "used" gains start at -1) and
  // clears lblFnow.
  EXPECT_TRUE(timer->isActive());
  w_->TimerLevelChgTimer();
  // The timer did not fire by itself, so it would still be running unless the handler stopped it;
  // this shows that the handler does.
  EXPECT_FALSE(timer->isActive());
  // Clearing the flags marks the tables made with the old gains as out of date.
  EXPECT_FALSE(g().leftTableValid);
  EXPECT_FALSE(g().rightTableValid);
  EXPECT_EQ(Label("lblFnow")->text(), QString());
  // The bar stood at 20, so 21 is a real change and has to arm the timer again.
  Bar("tkbLeftLevel")->setValue(21);
  EXPECT_TRUE(timer->isActive());
}

TEST_F(FormMainTest, PhaseStepDialogAndTimer) {
  w_ = OpenWindow();
  auto* timer = w_.Child<QTimer>("TimerPhaseStep");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 30000);  // the dialog's period when first shown

  // A tick with the box clear does nothing; with it checked it requests the dialog's step.
  w_->TimerPhaseStepTimer();
  // 0 means that no phase step is waiting.
  EXPECT_EQ(g().run.pendingPhaseStep, 0);
  ClickCheck(Check("CheckBoxPhaseStepped"));
  w_->TimerPhaseStepTimer();
  // 6 is the dialog's step before anyone has changed it, so the handler gets a usable value even
  // if the dialog was never opened.
  EXPECT_EQ(g().run.pendingPhaseStep, 6);

  // The context menu (right click or the menu key) opens the dialog; OK with new values sets
  // the interval.
  answers_.onOtherModal = [&](QWidget& modal) {
    auto* dialog = qobject_cast<TFormSetPhaseStep*>(&modal);
    // A failed assertion in here leaves only this callback, not the whole test.
    ASSERT_NE(dialog, nullptr);
    dialog->UpDownPhaseStep()->SetPosition(45);
    dialog->UpDownPhaseStepPeriod()->SetPosition(7);
    dialog->ButtonOK()->click();
  };
  QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(5, 5), QPoint(5, 5));
  // The dialog is modal and sendEvent() returns only once it is closed, so the answer must be
  // installed beforehand and the result can be checked at once.
  QCoreApplication::sendEvent(Check("CheckBoxPhaseStepped"), &menu);
  // The dialog's period is in seconds and the timer's interval in milliseconds: 7 becomes 7000.
  EXPECT_EQ(timer->interval(), 7000);
  w_->TimerPhaseStepTimer();
  EXPECT_EQ(g().run.pendingPhaseStep, 45);

  // Cancel changes nothing.
  answers_.onOtherModal = [&](QWidget& modal) {
    auto* dialog = qobject_cast<TFormSetPhaseStep*>(&modal);
    ASSERT_NE(dialog, nullptr);
    // A period of 100 would make the interval 100000 if Cancel let it through.
    dialog->UpDownPhaseStepPeriod()->SetPosition(100);
    dialog->ButtonCancel()->click();
  };
  QCoreApplication::sendEvent(Check("CheckBoxPhaseStepped"), &menu);
  EXPECT_EQ(timer->interval(), 7000);
}

TEST_F(FormMainTest, PageKeysOnTheStartButtonRequestANudge) {
  w_ = OpenWindow();
  auto* button = w_.Child<app::StartStopButton>("BitBtnStartStop");
  button->setFocus();
  QTest::keyClick(button, Qt::Key_PageUp);
  EXPECT_EQ(g().run.nudgeDirection, 0);
  QTest::keyClick(button, Qt::Key_PageDown);
  EXPECT_EQ(g().run.nudgeDirection, 1);
  QTest::keyClick(button, Qt::Key_A);
  // Other keys must leave the request as it was, so the 1 from Page Down is still there.
  EXPECT_EQ(g().run.nudgeDirection, 1);
}

TEST_F(FormMainTest, HelpAboutShowsTheAboutBox) {
  w_ = OpenWindow();
  QString shown;
  answers_.onOtherModal = [&](QWidget& modal) {
    shown = modal.windowTitle();
    // Closes the modal box from inside; until it closes, trigger() does not return.
    qobject_cast<QDialog*>(&modal)->accept();
  };
  w_.Child<QAction>("HelpAbout")->trigger();
  EXPECT_EQ(shown, QStringLiteral("About Quillmoor's Tessimar"));
}

TEST_F(FormMainTest, ExitSavesTheSettings) {
  w_ = OpenWindow();
  ClickItem(w_, "grpFrequencyRange", 4);
  // "Independent" has to be chosen before the bars are moved, or the second move would carry the
  // left bar to 33 as well.
  ClickItem(w_, "grpChannels", 2);
  Bar("tkbLeftLevel")->setValue(7);
  Bar("tkbRightLevel")->setValue(33);
  // De-click is on by default, so one click clears it and "0" is stored.
  ClickCheck(Check("chkDeclick"));
  ClickItem(w_, "grpSweepSpeed", 6);
  w_.Child<QPushButton>("btnExit")->click();
  EXPECT_FALSE(w_->isVisible());
  w_.form.reset();
  const auto stored = StoredSettings();
  EXPECT_EQ(stored.at(QStringLiteral("FrequencyRange")), QStringLiteral("4"));
  EXPECT_EQ(stored.at(QStringLiteral("Channels")), QStringLiteral("2"));
  EXPECT_EQ(stored.at(QStringLiteral("LeftLevel")), QStringLiteral("7"));
  EXPECT_EQ(stored.at(QStringLiteral("RightLevel")), QStringLiteral("33"));
  EXPECT_EQ(stored.at(QStringLiteral("Declick")), QStringLiteral("0"));
  EXPECT_EQ(stored.at(QStringLiteral("SweepSpeed")), QStringLiteral("6"));
  // The custom frequencies are saved even though the test typed nothing into the fields.
  EXPECT_EQ(stored.at(QStringLiteral("UserF1")), QStringLiteral("200"));

  // And the next window comes up as this one was left.
  w_ = OpenWindow();
  // Both bars come back with their own values, so restoring one must not pull the other along.
  EXPECT_EQ(Group("grpChannels")->ItemIndex(), 2);
  EXPECT_EQ(Bar("tkbLeftLevel")->value(), 7);
  EXPECT_EQ(Bar("tkbRightLevel")->value(), 33);
  EXPECT_FALSE(Check("chkDeclick")->isChecked());
  EXPECT_EQ(Group("grpSweepSpeed")->ItemIndex(), 6);
  EXPECT_EQ(g().selection.speedMode, kPinkNoise);
}

}  // namespace
}  // namespace tessimar::test
