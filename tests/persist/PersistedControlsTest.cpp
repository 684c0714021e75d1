// SPDX-License-Identifier: GPL-3.0-or-later
// The self-persisting check box and up-down on a small test form: design state on first run,
// loading once after the form is built (without running the form's handlers for the check box),
// storing at destruction and by Flush, and the 16-bit position of the up-down.
#include <QSettings>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "PerTestCompany.h"
#include "persist/PersistedControl.h"
#include "persist/RegistryVariables.h"
#include "persist/TqmCheckBox.h"
#include "persist/TqmUpDown.h"

namespace tessimar {
namespace {

// A form as the window builds it: children made and named, then LoadPersistedControls at the end
// of construction. handlerRuns counts the form's own check-box handler (bound to toggled).
class TestForm : public QWidget {
 public:
  explicit TestForm(const QString& boxName = QStringLiteral("CheckBoxPhaseStepped"),
                    const QString& namedAs = QStringLiteral("PhaseStepped"),
                    bool designChecked = false) {
    box = new TqmCheckBox(QStringLiteral("Phase stepped"), this);
    box->setObjectName(boxName);
    box->SetNamedAs(namedAs);
    box->setChecked(designChecked);
    upDown = new TqmUpDown(this);
    upDown->setObjectName(QStringLiteral("UpDownTest"));
    upDown->SetMin(0);
    upDown->SetMax(180);
    upDown->SetPosition(6);
    upDown->SetNamedAs(QStringLiteral("TestStep"));
    connect(box, &QCheckBox::toggled, this, [this] { ++handlerRuns; });
    connect(box, &QCheckBox::clicked, this, [this] { ++handlerRuns; });
    connect(box, &QCheckBox::stateChanged, this, [this] { ++handlerRuns; });
    LoadPersistedControls(this);
  }
  TqmCheckBox* box = nullptr;
  TqmUpDown* upDown = nullptr;
  int handlerRuns = 0;
};

// Each test stores its values under a company of its own.
class PersistedControlsTest : public test::PerTestCompany {
 protected:
  QSettings Store() const {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, company_, ExecutableBaseName());
  }
};

TEST_F(PersistedControlsTest, FirstRunWritesTheDesignStatesAtDestruction) {
  {
    TestForm form;
    EXPECT_FALSE(form.box->isChecked());
    EXPECT_EQ(form.upDown->Position(), 6);
    EXPECT_FALSE(Stored(QStringLiteral("PhaseStepped")).isValid());
  }
  EXPECT_EQ(Stored(QStringLiteral("PhaseStepped")), QVariant(QStringLiteral("0")));
  EXPECT_EQ(Stored(QStringLiteral("TestStep")), QVariant(QStringLiteral("6")));
}

TEST_F(PersistedControlsTest, StoredCheckedStateLoadsWithoutRunningTheFormsHandler) {
  Put(QStringLiteral("PhaseStepped"), 5);
  TestForm form;
  EXPECT_TRUE(form.box->isChecked());
  EXPECT_EQ(form.handlerRuns, 0);
  // Signals are not left blocked: a change made in code afterwards reaches the handler.
  form.box->setChecked(false);
  EXPECT_EQ(form.handlerRuns, 2);  // toggled and stateChanged
}

TEST_F(PersistedControlsTest, CheckingAndEndingStoresOneAndTheNextRunStartsChecked) {
  {
    TestForm form;
    form.box->setChecked(true);
  }
  EXPECT_EQ(Stored(QStringLiteral("PhaseStepped")).toInt(), 1);
  TestForm next;
  EXPECT_TRUE(next.box->isChecked());
}

TEST_F(PersistedControlsTest, EmptyNamedAsStoresUnderTheObjectName) {
  { TestForm form(QStringLiteral("CheckBox1"), QString(), true); }
  EXPECT_EQ(Stored(QStringLiteral("CheckBox1")).toInt(), 1);
  EXPECT_FALSE(Stored(QStringLiteral("PhaseStepped")).isValid());
}

TEST_F(PersistedControlsTest, LoadsOnceAndNamedAsIsFixedAtLoading) {
  TestForm form;
  Put(QStringLiteral("PhaseStepped"), 1);
  form.box->SetNamedAs(QStringLiteral("Elsewhere"));
  LoadPersistedControls(&form);  // a second load does nothing
  EXPECT_FALSE(form.box->isChecked());
  form.box->setChecked(true);
  form.box->Flush();
  EXPECT_EQ(Stored(QStringLiteral("PhaseStepped")).toInt(), 1);
  EXPECT_FALSE(Stored(QStringLiteral("Elsewhere")).isValid());
}

TEST_F(PersistedControlsTest, FlushStoresAtOnceAndDoesNothingBeforeLoading) {
  {
    TqmCheckBox loose;
    loose.SetNamedAs(QStringLiteral("Loose"));
    loose.setChecked(true);
    loose.Flush();
    EXPECT_FALSE(Stored(QStringLiteral("Loose")).isValid());
  }
  EXPECT_FALSE(
      Stored(QStringLiteral("Loose")).isValid());  // never loaded: destruction stores nothing

  TestForm form;
  form.box->setChecked(true);
  form.box->Flush();
  EXPECT_EQ(Stored(QStringLiteral("PhaseStepped")).toInt(), 1);
  form.box->setChecked(false);
  EXPECT_EQ(Stored(QStringLiteral("PhaseStepped")).toInt(), 1);
}

// The up-down applies the low 16 bits of the stored value as a signed number, then holds it in
// Min..Max (0..180 on the test form).
TEST_F(PersistedControlsTest, UpDownTakesTheLowSixteenBitsWithinItsRange) {
  struct Case {
    int stored;
    int position;
  };
  const Case cases[] = {{45, 45}, {180, 180},   {0, 0},     {65536 + 7, 7},       {500, 180},
                        {-1, 0},  {0x1FFFF, 0}, {40000, 0}, {0x7FFF0000 + 90, 90}};
  for (const Case& c : cases) {
    Put(QStringLiteral("TestStep"), c.stored);
    TestForm form;
    EXPECT_EQ(form.upDown->Position(), c.position) << c.stored;
  }
}

TEST_F(PersistedControlsTest, UpDownSignedPositionAndChangeNotification) {
  Put(QStringLiteral("Signed"), 0x1FFFF);  // low 16 bits: -1
  TqmUpDown u;
  u.SetMin(-5);
  u.SetMax(5);
  u.SetPosition(3);
  u.SetNamedAs(QStringLiteral("Signed"));
  QSignalSpy changed(&u, &QSpinBox::valueChanged);
  u.Loaded();
  EXPECT_EQ(u.Position(), -1);
  EXPECT_EQ(changed.count(), 1);  // loading an up-down is an ordinary change
}

TEST_F(PersistedControlsTest, UpDownStoresItsPositionAtDestruction) {
  {
    TestForm form;
    form.upDown->SetPosition(120);
  }
  EXPECT_EQ(Stored(QStringLiteral("TestStep")).toInt(), 120);
  TestForm next;
  EXPECT_EQ(next.upDown->Position(), 120);
}

}  // namespace
}  // namespace tessimar
