// SPDX-License-Identifier: GPL-3.0-or-later
// View > Signal on the whole window playing into a PulseAudio null sink started for the test
// process (tests/audio/SoundServer.h), paced in real time as a desktop plays: the scope of a steady
// tone triggered at its rising zero crossing picture after picture, the spectrum's peak at the
// frequency playing, the phase view of the channel relations, the frozen picture while idle,
// the window's place kept in the settings file, and a closed window doing nothing at all.
#include <QAction>
#include <QApplication>
#include <QBackingStore>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "PulseWindowTest.h"
#include "SoundServer.h"
#include "WindowTestSupport.h"
#include "app/PhaseView.h"
#include "app/ScopeView.h"
#include "app/SignalWindow.h"
#include "app/SpectrumView.h"
#include "synth/SampleFormat.h"
#include "view/FrameHistory.h"
#include "view/SpectrumAnalyser.h"

namespace tessimar::test {
namespace {

constexpr int kNoSweepItem = 8;           // grpSweepSpeed "No sweep": a steady tone at F1
constexpr int kFastSmoothItem = 0;        // "Fast (smooth)": one looped sweep buffer
constexpr QRgb kPhaseTrace = 0xFF78E6C8;  // the phase view's points, (120, 230, 200)

// Counts the paint events of window and its widgets while it lives.
struct PaintsOf : QObject {
  explicit PaintsOf(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
  ~PaintsOf() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window_) {
      ++count;
    }
    return false;
  }
  QWidget* window_;
  int count = 0;
};

class SignalWindowTest : public PulseWindowTest {
 protected:
  SignalWindowTest() : PulseWindowTest(audio::test::ServerKind::kPulseTuned) {}

  const Generator& g() const { return w_->generator(); }
  app::SignalWindow* View() const { return w_->signalWindow(); }

  void OpenView() {
    w_.Child<QAction>("ViewSignal")->trigger();
    ASSERT_NE(View(), nullptr);
    ASSERT_TRUE(View()->isVisible());
  }
  // A steady tone at hz with the channel relation item channels, started from the button.
  void PlayTone(int hz, int channels) {
    ClickItem(w_, "grpSweepSpeed", kNoSweepItem);
    ClickItem(w_, "grpChannels", channels);
    w_.Child<QLineEdit>("edtF1")->setText(QString::number(hz));
    w_.Child<QPushButton>("BitBtnStartStop")->click();
    ASSERT_TRUE(g().run.running);
  }
  // Until the device has played half a second more, the window drawing as it goes: the
  // pictures then come from played audio of this run.
  void PlayOn() {
    const int64_t from = w_->outputRun().framesPlayed();
    ASSERT_TRUE(
        WaitFor([&] { return w_->outputRun().framesPlayed() > from + kSampleRate / 2; }, 10000));
    View()->Refresh();
  }
  void Stop() {
    w_.Child<QPushButton>("BitBtnStartStop")->click();
    ASSERT_TRUE(WaitFor([&] { return !g().run.running && !w_->outputRun().deviceOpen(); }, 5000));
  }
};

TEST_F(SignalWindowTest, ScopeOfASteadyToneStartsAtARisingZeroCrossingPictureAfterPicture) {
  w_ = OpenWindow();
  OpenView();
  PlayTone(1000, 0);
  PlayOn();
  std::vector<float> first;
  for (int picture = 0; picture < 12; ++picture) {
    WaitFor([] { return false; }, 33);  // the run plays on between pictures
    View()->Refresh();
    const app::ScopeView& scope = *View()->scope();
    // What this picture read, whether or not it differed enough from the last to be drawn.
    ASSERT_TRUE(scope.stretch().triggered()) << picture;
    const std::vector<float>& t = scope.stretch().frames();
    // Three periods of 1 kHz: 3 ms.
    EXPECT_NEAR(scope.spanMillis(), 3.0, 1e-9);
    ASSERT_EQ(t.size(), 2u * 132);
    EXPECT_NEAR(t[0], 0.0F, 0.005F) << "left at the trigger point, picture " << picture;
    EXPECT_GT(t[2], t[0] + 0.01F) << "left rises there, picture " << picture;
    if (first.empty()) {
      first = t;
    } else {
      float worst = 0.0F;
      for (std::size_t i = 0; i < t.size(); ++i)
        worst = std::max(worst, std::fabs(t[i] - first[i]));
      EXPECT_LT(worst, 0.01F) << "the picture moved, picture " << picture;
    }
  }
  Stop();
}

TEST_F(SignalWindowTest, SpectrumPeakIsAtTheFrequencyPlayingWithinOneBin) {
  w_ = OpenWindow();
  OpenView();
  for (int hz : {100, 1000, 7000, 18000}) {
    PlayTone(hz, 0);
    PlayOn();
    const app::SpectrumView& spectrum = *View()->spectrum();
    const view::SpectrumAnalyser* a = spectrum.analyser();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(spectrum.markerHz(), hz);
    EXPECT_EQ(spectrum.labelHz(), hz);  // the label comes to rest with the marker
    EXPECT_LE(std::fabs(a->PeakBin() * a->binHz() - hz), a->binHz()) << hz;
    Stop();
  }
}

TEST_F(SignalWindowTest, PhaseViewOfTheChannelRelations) {
  struct Case {
    int channels;  // grpChannels item
    double low;
    double high;
  };
  // In phase: the rising diagonal; 180 degrees: the falling one; 90 degrees: a circle.
  const Case cases[] = {{0, 0.99, 1.0}, {1, -1.0, -0.99}, {3, -0.05, 0.05}};
  w_ = OpenWindow();
  OpenView();
  for (const Case& c : cases) {
    PlayTone(1000, c.channels);
    PlayOn();
    const double r = View()->phase()->correlation();
    EXPECT_GE(r, c.low) << "channels item " << c.channels;
    EXPECT_LE(r, c.high) << "channels item " << c.channels;
    if (c.channels == 3) {
      // A circle: every point at the same distance from the centre (the level's peak).
      const std::vector<float>& p = View()->phase()->points();
      float lo = 10.0F;
      float hi = 0.0F;
      for (std::size_t i = 0; i + 1 < p.size(); i += 2) {
        const float radius = std::hypot(p[i], p[i + 1]);
        lo = std::min(lo, radius);
        hi = std::max(hi, radius);
      }
      EXPECT_GT(lo, 0.0F);
      EXPECT_LT(hi - lo, 0.02F * hi);
    }
    // And the picture: its lit pixels on the diagonal, the other diagonal or the circle.
    const QImage picture = View()->phase()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<QPoint> lit;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        if (picture.pixel(x, y) == kPhaseTrace) lit.emplace_back(x, y);
      }
    }
    ASSERT_GT(lit.size(), 100U) << "channels item " << c.channels;
    QRect box;
    for (const QPoint& at : lit) box |= QRect(at, QSize(1, 1));
    const double cx = box.left() + (box.width() - 1) / 2.0;
    const double cy = box.top() + (box.height() - 1) / 2.0;
    double radius = 0.0;  // the circle's: the lit pixels' mean distance from the centre
    for (const QPoint& at : lit) radius += std::hypot(at.x() - cx, at.y() - cy) / lit.size();
    // Off the shape by a few pixels at most (the rounding of each point and of the centre); a
    // shape of another kind is off by tens.
    double worst = 0.0;
    for (const QPoint& at : lit) {
      const double dx = at.x() - cx;
      const double dy = at.y() - cy;
      const double off = c.channels == 0   ? std::fabs(dx + dy)  // up to the right
                         : c.channels == 1 ? std::fabs(dx - dy)  // down to the right
                                           : std::fabs(std::hypot(dx, dy) - radius);
      worst = std::max(worst, off);
    }
    EXPECT_LE(worst, 4.0) << "channels item " << c.channels;
    Stop();
  }
}

// A fast sweep plays one looped buffer, which the sound server reads on with no further submit:
// the pictures still follow the played position, so the spectrum's peak moves with the sweep.
TEST_F(SignalWindowTest, ALoopedSweepIsShownAsItIsHeard) {
  w_ = OpenWindow();
  OpenView();
  View()->findChild<QSpinBox*>(QStringLiteral("spnAveraging"))->setValue(1);
  ClickItem(w_, "grpSweepSpeed", kFastSmoothItem);
  w_.Child<QPushButton>("BitBtnStartStop")->click();
  ASSERT_TRUE(g().run.running);
  PlayOn();
  std::set<int32_t> peaks;
  for (int picture = 0; picture < 5; ++picture) {
    const int64_t from = w_->outputRun().framesPlayed();
    ASSERT_TRUE(
        WaitFor([&] { return w_->outputRun().framesPlayed() > from + kSampleRate / 5; }, 5000))
        << "the played position stood still, picture " << picture;
    View()->Refresh();
    peaks.insert(View()->spectrum()->analyser()->PeakBin());
  }
  EXPECT_GE(peaks.size(), 4u);
  // The sweep stops on a steady tone: the frequency label, which followed the marker only now
  // and then, comes to rest on it too, though the traces soon stand still.
  w_.Child<QLineEdit>("edtF1")->setText(QStringLiteral("1000"));
  ClickItem(w_, "grpSweepSpeed", kNoSweepItem);
  PlayOn();
  EXPECT_EQ(View()->spectrum()->markerHz(), 1000.0);
  EXPECT_EQ(View()->spectrum()->labelHz(), 1000.0);
  Stop();
}

// The views paint only what changed since the last picture, writing straight into the window's
// backing store: after pictures of a sweep (the traces move at every one), the bands switched on
// and off and a resize, each view on screen is what a whole fresh picture of the same moment
// shows, through either way of painting (an image that is not premultiplied takes the one
// through a picture of the view's own).
TEST_F(SignalWindowTest, OnScreenEachViewIsAFreshPictureOfTheSameMoment) {
  w_ = OpenWindow();
  OpenView();
  ClickItem(w_, "grpSweepSpeed", kFastSmoothItem);
  w_.Child<QPushButton>("BitBtnStartStop")->click();
  ASSERT_TRUE(g().run.running);
  PlayOn();
  auto* bands = View()->findChild<QCheckBox*>(QStringLiteral("chkBands"));
  ASSERT_NE(bands, nullptr);
  // The pictures are taken here, one at a time, each painted before it is looked at.
  View()->findChild<QTimer*>(QStringLiteral("TimerPicture"))->stop();
  const auto differing = [](const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return std::string("sizes differ");
    int count = 0;
    QPoint first;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) {
        if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0) first = QPoint(x, y);
      }
    }
    return count == 0 ? std::string()
                      : std::to_string(count) + " pixels differ, the first at " +
                            std::to_string(first.x()) + "," + std::to_string(first.y());
  };
  for (int picture = 0; picture < 16; ++picture) {
    if (picture == 5) bands->setChecked(true);
    if (picture == 8) View()->resize(View()->width() + 60, View()->height() + 30);
    if (picture == 11) bands->setChecked(false);
    WaitFor([] { return false; }, 33);
    View()->Refresh();
    WaitFor([] { return false; }, 30);  // the window paints what the picture changed
    QPaintDevice* device = View()->backingStore()->paintDevice();
    ASSERT_EQ(device->devType(), QInternal::Image);
    const QImage shown = static_cast<QImage*>(device)->convertToFormat(QImage::Format_RGB32);
    const qreal scale = shown.devicePixelRatio();  // device pixels a pixel (a scaled screen)
    for (QWidget* view :
         std::initializer_list<QWidget*>{View()->scope(), View()->spectrum(), View()->phase()}) {
      const QImage on =
          shown.copy(QRect(view->mapTo(View(), QPoint(0, 0)) * scale, view->size() * scale));
      const QImage fresh = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
      EXPECT_EQ(differing(on, fresh), "")
          << qPrintable(view->objectName()) << ", picture " << picture;
      QImage other(view->size() * scale, QImage::Format_ARGB32);
      other.setDevicePixelRatio(scale);
      view->render(&other);
      EXPECT_EQ(differing(other.convertToFormat(QImage::Format_RGB32), fresh), "")
          << qPrintable(view->objectName()) << " through its own picture, picture " << picture;
    }
  }
  Stop();
}

TEST_F(SignalWindowTest, WhileOutputIsIdleThePictureStandsStill) {
  w_ = OpenWindow();
  OpenView();
  PlayTone(440, 0);
  PlayOn();
  const std::vector<float> trace = View()->scope()->trace();
  const double correlation = View()->phase()->correlation();
  Stop();
  for (int picture = 0; picture < 5; ++picture) View()->Refresh();
  EXPECT_EQ(View()->scope()->trace(), trace);
  EXPECT_EQ(View()->phase()->correlation(), correlation);
  EXPECT_TRUE(View()->working());  // shown, it still draws on: nothing new to draw
  // Nor does anything else in it repaint: a text cursor blinking in a control that took the
  // keyboard at the window's opening would, twice a second.
  View()->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return View()->isActiveWindow(); }, 5000));
  const auto runFor = [](int ms) {
    const QDeadlineTimer until(ms);
    while (!until.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  };
  runFor(300);  // the activation's own repaint
  PaintsOf paints(View());
  runFor(1500);
  const QWidget* focus = QApplication::focusWidget();
  EXPECT_EQ(paints.count, 0) << "focus on " << (focus ? qPrintable(focus->objectName()) : "none");
}

TEST_F(SignalWindowTest, OpenedWhilePlayingItShowsTheRunAlreadyGoing) {
  w_ = OpenWindow();
  PlayTone(1000, 1);
  ASSERT_TRUE(WaitFor([&] { return w_->outputRun().framesPlayed() > kSampleRate / 2; }, 10000));
  OpenView();
  PlayOn();
  EXPECT_LT(View()->phase()->correlation(), -0.99);
  Stop();
}

TEST_F(SignalWindowTest, ClosingTheWindowStopsItsWork) {
  w_ = OpenWindow();
  OpenView();
  EXPECT_TRUE(View()->working());
  PlayTone(1000, 0);
  PlayOn();
  EXPECT_EQ(w_->outputRun().submitTap(), &View()->tap());
  View()->close();
  EXPECT_FALSE(View()->working());
  EXPECT_EQ(w_->outputRun().submitTap(), nullptr);
  const int64_t held = View()->history().framesHeld();
  const std::vector<float> trace = View()->scope()->trace();
  const int64_t played = w_->outputRun().framesPlayed();
  ASSERT_TRUE(
      WaitFor([&] { return w_->outputRun().framesPlayed() > played + kSampleRate / 2; }, 10000));
  View()->Refresh();  // the queue has been given nothing since the close
  EXPECT_EQ(View()->history().framesHeld(), held);
  Stop();
  // Shown again, it works again.
  OpenView();
  EXPECT_TRUE(View()->working());
  EXPECT_EQ(w_->outputRun().submitTap(), &View()->tap());
}

TEST_F(SignalWindowTest, AViewFoldedAwayOrAMinimisedWindowComputesNothing) {
  w_ = OpenWindow();
  OpenView();
  PlayTone(440, 3);  // 90 degrees: the phase view's points move with every picture
  PlayOn();
  auto* splitter = View()->findChild<QSplitter*>(QStringLiteral("splitter"));
  ASSERT_NE(splitter, nullptr);
  splitter->setSizes({500, 500, 0});
  const std::vector<float> points = View()->phase()->points();
  const int64_t analyses = View()->spectrum()->analyser()->analyses();
  PlayOn();
  EXPECT_EQ(View()->phase()->points(), points) << "the folded phase view was computed";
  EXPECT_GT(View()->spectrum()->analyser()->analyses(), analyses);
  View()->showMinimized();
  const int64_t shown = View()->spectrum()->analyser()->analyses();
  ASSERT_TRUE(View()->isMinimized());
  PlayOn();
  EXPECT_EQ(View()->spectrum()->analyser()->analyses(), shown) << "the minimised window computed";
  Stop();
}

// At 560 x 240 (a corner of a small screen) the window takes that size, and the three views and
// the row of controls each keep a place of their own inside it, none painted over another; asked
// for less, it stops at its minimum, the same way. A window system may hand a window any size
// it likes; a minimum the views cannot keep to overlaps them (the splitter cannot make a view
// smaller than its own minimum).
TEST_F(SignalWindowTest, AtASmallSizeThePanelsStayApart) {
  w_ = OpenWindow();
  OpenView();
  for (const QSize asked : {QSize(560, 240), QSize(300, 150), QSize(960, 320)}) {
    SCOPED_TRACE(asked.width());
    View()->resize(asked);
    QApplication::processEvents();
    if (asked.width() >= 560) {
      EXPECT_EQ(View()->size(), asked);
    }
    const QRect inside = View()->rect();
    std::vector<std::pair<const char*, QRect>> parts;
    for (QWidget* part :
         std::initializer_list<QWidget*>{View()->scope(), View()->spectrum(), View()->phase()}) {
      parts.emplace_back(part->objectName().toLatin1().constData(),
                         QRect(part->mapTo(View(), QPoint(0, 0)), part->size()));
    }
    for (const char* name : {"spnTimeBase", "spnAveraging", "chkBands", "btnClearPeak"}) {
      const QWidget* control = View()->findChild<QWidget*>(QString::fromLatin1(name));
      ASSERT_NE(control, nullptr) << name;
      parts.emplace_back(name, QRect(control->mapTo(View(), QPoint(0, 0)), control->size()));
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_TRUE(inside.contains(parts[i].second))
          << parts[i].first << " " << parts[i].second.x() << "," << parts[i].second.y() << " "
          << parts[i].second.width() << "x" << parts[i].second.height() << " in " << inside.width()
          << "x" << inside.height();
      EXPECT_FALSE(parts[i].second.isEmpty()) << parts[i].first;
      for (std::size_t j = i + 1; j < parts.size(); ++j) {
        EXPECT_FALSE(parts[i].second.intersects(parts[j].second))
            << parts[i].first << " and " << parts[j].first;
      }
    }
  }
}

// The spectrum's dashed marker stands at the frequency heard: there for a steady tone and gone
// for the signals that have no one frequency (white and pink noise, the multitone), whatever
// played before them.
TEST_F(SignalWindowTest, TheMarkerIsShownOnlyForASignalWithOneFrequency) {
  w_ = OpenWindow();
  OpenView();
  PlayTone(1000, 0);
  PlayOn();
  PlayOn();
  EXPECT_NEAR(View()->spectrum()->markerHz(), 1000.0, 1.0);
  EXPECT_TRUE(View()->spectrum()->markerShown());
  struct Case {
    const char* name;
    std::function<void()> choose;
  };
  const Case cases[] = {
      {"white noise", [&] { ClickItem(w_, "grpSweepSpeed", 5); }},
      {"pink noise", [&] { ClickItem(w_, "grpSweepSpeed", 6); }},
      {"multitone", [&] { w_.Child<QAction>("TestSignal_multitone")->trigger(); }},
      {"tone again", [&] { ClickItem(w_, "grpSweepSpeed", kNoSweepItem); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.choose();  // restarts the output with the other signal
    ASSERT_TRUE(WaitFor([&] { return g().run.running && w_->outputRun().deviceOpen(); }, 5000));
    PlayOn();
    PlayOn();
    const bool tone = std::string(c.name) == "tone again";
    EXPECT_EQ(View()->spectrum()->markerShown(), tone)
        << "marker at " << View()->spectrum()->markerHz() << " Hz";
  }
  Stop();
}

TEST_F(SignalWindowTest, PlaceAndSizeAreKeptInTheSettingsFile) {
  w_ = OpenWindow();
  OpenView();
  View()->setGeometry(140, 120, 900, 360);
  const QRect place = View()->geometry();
  View()->close();
  EXPECT_FALSE(StoredSettings()[QStringLiteral("SignalWindow")].isEmpty());
  w_.form->close();
  w_ = Window{};
  w_ = OpenWindow();
  OpenView();
  EXPECT_EQ(View()->geometry().size(), place.size());
  EXPECT_EQ(View()->geometry().topLeft(), place.topLeft());
}

}  // namespace
}  // namespace tessimar::test
