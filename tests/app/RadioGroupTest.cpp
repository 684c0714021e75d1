// SPDX-License-Identifier: GPL-3.0-or-later
// The radio group under the offscreen platform: the selected index with -1 and clamping, the
// change signal that runs once per real change (from code, mouse or keyboard), the group set
// aside (no check shown) and what ends that, item texts, and the column layout.
#include <QApplication>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include "app/RadioGroup.h"

namespace tessimar::app {
namespace {

const QStringList kChannels = {"In phase", "180° phase", "Independent", "90° phase"};

// Clicks a radio button inside its click rectangle, as a user does.
void ClickItem(RadioGroup& group, int index) {
  QRadioButton* b = group.Button(index);
  ASSERT_NE(b, nullptr);
  QStyleOptionButton opt;
  opt.initFrom(b);
  const QRect r = b->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &opt, b);
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, r.center());
}

std::vector<int> CheckedButtons(const RadioGroup& group) {
  std::vector<int> checked;
  for (int i = 0; i < group.Count(); ++i) {
    if (group.Button(i)->isChecked()) checked.push_back(i);
  }
  return checked;
}

TEST(RadioGroupTest, AssignedIndexIsClampedAndSignalsOnlyRealChanges) {
  RadioGroup group(QStringLiteral(" Channels "));
  group.SetItems(kChannels);
  ASSERT_EQ(group.ItemIndex(), -1);
  std::vector<int> seen;  // ItemIndex() as the handler finds it, at every emission
  QObject::connect(&group, &RadioGroup::itemIndexChanged, [&](int index) {
    EXPECT_EQ(index, group.ItemIndex());
    seen.push_back(group.ItemIndex());
  });

  struct Step {
    int assign;
    int index;  // ItemIndex() afterwards
    bool emitted;
  };
  const Step steps[] = {
      {-1, -1, false},                                // nothing selected already
      {2, 2, true},    {2, 2, false},  {4, 3, true},  // beyond the last item: the last item
      {99, 3, false},                                 // clamps to the present index: no change
      {3, 3, false},   {-7, -1, true},                // below -1: nothing selected
      {-1, -1, false}, {0, 0, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.assign);
    const size_t before = seen.size();
    group.SetItemIndex(s.assign);
    EXPECT_EQ(group.ItemIndex(), s.index);
    EXPECT_EQ(seen.size() - before, s.emitted ? 1u : 0u);
    if (s.emitted) {
      EXPECT_EQ(seen.back(), s.index);
    }
    if (s.index < 0) {
      EXPECT_TRUE(CheckedButtons(group).empty());
    } else {
      EXPECT_EQ(CheckedButtons(group), std::vector<int>{s.index});
    }
  }
}

TEST(RadioGroupTest, UserClickSelectsOnceAndReclickingRunsNothing) {
  RadioGroup group(QStringLiteral(" Sweep Mode "));
  group.SetItems({"Linear", "Log"});
  group.resize(161, 65);
  group.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&group));
  QSignalSpy spy(&group, &RadioGroup::itemIndexChanged);

  ClickItem(group, 1);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.takeFirst().at(0).toInt(), 1);
  EXPECT_EQ(group.ItemIndex(), 1);

  ClickItem(group, 1);
  EXPECT_EQ(spy.count(), 0) << "clicking the selected item is no change";
  EXPECT_EQ(group.ItemIndex(), 1);

  // After the selection was cleared from code, a click selects again.
  group.SetItemIndex(-1);
  spy.clear();
  ClickItem(group, 1);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(group.ItemIndex(), 1);
  EXPECT_EQ(CheckedButtons(group), std::vector<int>{1});

  ClickItem(group, 0);
  EXPECT_EQ(spy.count(), 2);
  EXPECT_EQ(group.ItemIndex(), 0);
  EXPECT_EQ(CheckedButtons(group), std::vector<int>{0});
}

TEST(RadioGroupTest, ArrowKeyThatMovesTheCheckIsAChange) {
  RadioGroup group(QStringLiteral(" Channels "));
  group.SetItems(kChannels);
  group.resize(121, 104);
  group.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&group));
  group.SetItemIndex(1);
  QApplication::setActiveWindow(&group);
  group.Button(1)->setFocus();
  QSignalSpy spy(&group, &RadioGroup::itemIndexChanged);
  QTest::keyClick(group.Button(1), Qt::Key_Down);
  // Whatever Qt's style does with the key, the index and the buttons must agree, and a change
  // must be reported exactly once.
  const std::vector<int> checked = CheckedButtons(group);
  ASSERT_EQ(checked.size(), 1u);
  EXPECT_EQ(checked[0], group.ItemIndex());
  EXPECT_EQ(spy.count(), group.ItemIndex() == 1 ? 0 : 1);
}

TEST(RadioGroupTest, NewItemsKeepTheIndexPulledIntoRangeWithoutASignal) {
  RadioGroup group;
  group.SetItems(kChannels);
  group.SetItemIndex(3);
  QSignalSpy spy(&group, &RadioGroup::itemIndexChanged);

  group.SetItems(kChannels);  // the same items installed again keep "90° phase"
  EXPECT_EQ(group.ItemIndex(), 3);
  EXPECT_EQ(CheckedButtons(group), std::vector<int>{3});

  group.SetItems({"Sine", "Square"});
  EXPECT_EQ(group.ItemIndex(), 1);
  EXPECT_EQ(CheckedButtons(group), std::vector<int>{1});

  group.SetItems({});
  EXPECT_EQ(group.ItemIndex(), -1);
  EXPECT_EQ(group.Count(), 0);
  group.SetItemIndex(0);
  EXPECT_EQ(group.ItemIndex(), -1);
  EXPECT_EQ(spy.count(), 0);

  group.SetItems(kChannels);
  EXPECT_EQ(group.ItemIndex(), -1) << "nothing selected stays nothing selected";
  EXPECT_TRUE(CheckedButtons(group).empty());
}

// Set aside, the group shows no check and keeps its index; a click on any item ends it, the kept
// one announced by chosenAgain (it is no change of index), any other by itemIndexChanged. An
// assignment or new items end it too, the kept item checked again.
TEST(RadioGroupTest, SetAsideShowsNoCheckUntilAClickOrAnAssignmentEndsIt) {
  RadioGroup group(QStringLiteral(" Sweep Speed "));
  group.SetItems(kChannels);
  group.resize(161, 104);
  group.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&group));
  group.SetItemIndex(1);
  QSignalSpy changed(&group, &RadioGroup::itemIndexChanged);
  QSignalSpy again(&group, &RadioGroup::chosenAgain);

  enum class Act { kAside, kNotAside, kClick, kAssign, kNewItems };
  struct Step {
    const char* what;
    Act act;
    int item;   // clicked or assigned
    int index;  // ItemIndex() afterwards
    std::vector<int> checked;
    bool aside;
    int changed;  // the index itemIndexChanged gave, -2 for none
    int again;    // the index chosenAgain gave, -2 for none
  };
  const Step steps[] = {
      {"aside", Act::kAside, 0, 1, {}, true, -2, -2},
      {"aside twice", Act::kAside, 0, 1, {}, true, -2, -2},
      {"the kept item clicked", Act::kClick, 1, 1, {1}, false, -2, 1},
      {"clicked again, not aside", Act::kClick, 1, 1, {1}, false, -2, -2},
      {"aside again", Act::kAside, 0, 1, {}, true, -2, -2},
      {"another item clicked", Act::kClick, 3, 3, {3}, false, 3, -2},
      {"no longer aside", Act::kNotAside, 0, 3, {3}, false, -2, -2},
      {"aside", Act::kAside, 0, 3, {}, true, -2, -2},
      {"the same index assigned", Act::kAssign, 3, 3, {3}, false, -2, -2},
      {"aside", Act::kAside, 0, 3, {}, true, -2, -2},
      {"another index assigned", Act::kAssign, 0, 0, {0}, false, 0, -2},
      {"aside", Act::kAside, 0, 0, {}, true, -2, -2},
      {"new items", Act::kNewItems, 0, 0, {0}, false, -2, -2},
      {"nothing selected", Act::kAssign, -1, -1, {}, false, -1, -2},
      {"aside with nothing selected", Act::kAside, 0, -1, {}, true, -2, -2},
      {"an item clicked", Act::kClick, 2, 2, {2}, false, 2, -2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    changed.clear();
    again.clear();
    switch (s.act) {
      case Act::kAside: group.SetAside(true); break;
      case Act::kNotAside: group.SetAside(false); break;
      case Act::kClick: ClickItem(group, s.item); break;
      case Act::kAssign: group.SetItemIndex(s.item); break;
      case Act::kNewItems: group.SetItems(kChannels); break;
    }
    EXPECT_EQ(group.ItemIndex(), s.index);
    EXPECT_EQ(CheckedButtons(group), s.checked);
    EXPECT_EQ(group.aside(), s.aside);
    if (s.changed == -2) {
      EXPECT_EQ(changed.count(), 0);
    } else {
      ASSERT_EQ(changed.count(), 1);
      EXPECT_EQ(changed.takeFirst().at(0).toInt(), s.changed);
    }
    if (s.again == -2) {
      EXPECT_EQ(again.count(), 0);
    } else {
      ASSERT_EQ(again.count(), 1);
      EXPECT_EQ(again.takeFirst().at(0).toInt(), s.again);
    }
  }
}

TEST(RadioGroupTest, ItemTextIsEmptyOutsideTheItems) {
  RadioGroup group;
  group.SetItems(kChannels);
  EXPECT_EQ(group.ItemText(1), QStringLiteral("180\u00B0 phase"));
  EXPECT_EQ(group.ItemText(3), QStringLiteral("90\u00B0 phase"));
  EXPECT_EQ(group.ItemText(-1), QString());
  EXPECT_EQ(group.ItemText(4), QString());
  EXPECT_EQ(group.Items(), kChannels);
  EXPECT_EQ(group.ItemText(group.ItemIndex()), QString()) << "nothing selected has no text";
}

TEST(RadioGroupTest, ColumnsAreFilledTopToBottomLeftColumnFirst) {
  RadioGroup waveform(QStringLiteral(" Waveform "));
  waveform.SetItems({"Sine", "Square"});
  waveform.SetColumns(2);
  waveform.resize(200, 41);

  RadioGroup five;
  five.SetItems({"a", "b", "c", "d", "e"});
  five.SetColumns(2);
  five.resize(200, 120);

  waveform.show();
  five.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&waveform));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&five));

  const QRect sine = waveform.Button(0)->geometry();
  const QRect square = waveform.Button(1)->geometry();
  EXPECT_EQ(sine.top(), square.top()) << "side by side";
  EXPECT_GE(square.left(), sine.right());

  // Three per column: a b c down the left, d e down the right.
  auto at = [&five](int i) { return five.Button(i)->geometry(); };
  EXPECT_EQ(at(0).left(), at(2).left());
  EXPECT_LT(at(0).top(), at(1).top());
  EXPECT_LT(at(1).top(), at(2).top());
  EXPECT_EQ(at(3).top(), at(0).top());
  EXPECT_EQ(at(4).top(), at(1).top());
  EXPECT_GT(at(3).left(), at(0).left());
  EXPECT_EQ(five.Columns(), 2);
}

}  // namespace
}  // namespace tessimar::app
