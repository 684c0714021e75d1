// SPDX-License-Identifier: GPL-3.0-or-later
// The device layer alone on the ALSA file device: order, loops, reset, close and the reports.
#include "audio/WaveOut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "FileDevice.h"
#include "audio/MMErrorMessage.h"

namespace tessimar::audio {
namespace {

using Kind = WaveOutReport::Kind;

// Plays headers through a WaveOut whose output ALSA writes to a file, then compares the reports
// and the captured bytes with what was submitted. A test opens the device, builds headers with
// Header, submits them and collects reports with TakeDone or ReportsUntilClosed; the report of the
// open comes first in that list, so done reports start at index 1. The capture is read only after
// the reports have been followed up to the close.
class WaveOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    capture = test::TestFolder() + "/" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw";
    test::CaptureTo(capture);
  }
  void TearDown() override { test::CaptureTo("/dev/null"); }

  // A header of frames frames whose every value is value.
  WaveHeader& Header(int16_t value, uint32_t frames) {
    // Two 16-bit samples make a frame of 4 bytes: 7 frames are 14 samples and 28 bytes.
    data.emplace_back(2 * frames, value);
    headers.emplace_back();
    WaveHeader& h = headers.back();
    h.data = reinterpret_cast<const unsigned char*>(data.back().data());
    h.bufferLength = frames * 4;
    return h;
  }
  // Takes reports until kClosed (or 3 s), in order.
  std::vector<WaveOutReport> ReportsUntilClosed() {
    std::vector<WaveOutReport> out;
    // On a timeout the list is returned without kClosed, so a caller's check on its size or last
    // entry fails instead of the test hanging.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    WaveOutReport r;
    while (std::chrono::steady_clock::now() < end) {
      while (device.TakeReport(r)) {
        out.push_back(r);
        if (r.kind == Kind::kClosed) return out;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return out;
  }
  // Waits until n headers have been reported done (counting reports already taken).
  void TakeDone(int n, std::vector<WaveOutReport>& out) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    WaveOutReport r;
    int done = 0;
    // Starts from the done reports already in out, so n is a total over repeated calls, not a
    // number of new ones.
    for (const auto& x : out) done += x.kind == Kind::kDone;
    while (done < n && std::chrono::steady_clock::now() < end) {
      while (device.TakeReport(r)) {
        out.push_back(r);
        done += r.kind == Kind::kDone;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Deques keep their elements in place as they grow at the end, so references returned by Header
  // and the pointers in reports stay valid. Both stand before device, which is therefore destroyed
  // first, while the samples still exist.
  std::deque<std::vector<int16_t>> data;
  std::deque<WaveHeader> headers;
  WaveOut device{[] {}};
  std::string capture;
};

TEST_F(WaveOutTest, HeadersPlayInOrderEachReportedDoneOnceThenClosed) {
  ASSERT_EQ(device.Open(), kMmNoError);
  WaveHeader& a = Header(1, 1000);
  WaveHeader& b = Header(2, 7);
  WaveHeader& c = Header(3, 5000);
  device.Submit(a);
  device.Submit(b);
  device.Submit(c);
  std::vector<WaveOutReport> reports;
  TakeDone(3, reports);
  device.Close();
  const std::vector<WaveOutReport> rest = ReportsUntilClosed();
  reports.insert(reports.end(), rest.begin(), rest.end());
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports[0].kind, Kind::kOpened);
  EXPECT_EQ(reports[1].header, &a);
  EXPECT_EQ(reports[2].header, &b);
  EXPECT_EQ(reports[3].header, &c);
  EXPECT_EQ(reports[4].kind, Kind::kClosed);
  EXPECT_FALSE(device.isOpen());
  std::vector<uint8_t> expected;
  for (auto* h : {&a, &b, &c}) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(h->data);
    expected.insert(expected.end(), bytes, bytes + h->bufferLength);
  }
  // Equality over all 6007 frames (24028 bytes) also rules out silence between headers or after
  // the last.
  EXPECT_EQ(test::ReadFile(capture), expected);
}

TEST_F(WaveOutTest, LoopedHeaderRepeatsItsCountThenTheNextPlays) {
  ASSERT_EQ(device.Open(), kMmNoError);
  WaveHeader& loop = Header(9, 100);
  // Both flags on one header make it a loop by itself; a count of 3 means three passes in all, so
  // 300 frames, not 400.
  loop.flags = kHeaderBeginLoop | kHeaderEndLoop;
  loop.loops = 3;
  WaveHeader& after = Header(4, 10);
  device.Submit(loop);
  device.Submit(after);
  std::vector<WaveOutReport> reports;
  TakeDone(2, reports);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[1].header, &loop);
  EXPECT_EQ(reports[2].header, &after);
  device.Close();
  ReportsUntilClosed();
  // 310 frames are less than the device wants before it starts: silence follows them.
  const std::vector<uint8_t> raw = test::ReadFile(capture);
  ASSERT_GE(raw.size(), (3u * 100u + 10u) * 4u);
  // Offsets are 4 bytes per frame, low byte first: 299 is the loop's last frame, 300 the next
  // header's first, and + 3 is the high byte of frame 309's second sample, 0 for the value 4.
  EXPECT_EQ(raw[4 * 299], 9);
  EXPECT_EQ(raw[4 * 300], 4);
  EXPECT_EQ(raw[4 * 309 + 3], 0);
  EXPECT_EQ(std::count(raw.begin() + 310 * 4, raw.end(), uint8_t{0}),
            static_cast<std::ptrdiff_t>(raw.size()) - 310 * 4);
}

TEST_F(WaveOutTest, ResetHandsBackEveryQueuedHeaderOnceAndCloseFollows) {
  test::CaptureTo("/dev/null");  // a forever loop on an unpaced device
  ASSERT_EQ(device.Open(), kMmNoError);
  WaveHeader& loop = Header(5, 57319);
  loop.flags = kHeaderBeginLoop | kHeaderEndLoop;
  loop.loops = kLoopForever;
  WaveHeader& never = Header(6, 10);  // queued behind a loop that never ends
  device.Submit(loop);
  device.Submit(never);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Three passes are 171957 frames, nearly four seconds at 44100 Hz, reached within the 30 ms
  // sleep since nothing paces the device.
  EXPECT_GT(device.framesPlayed(), 3 * 57319);
  EXPECT_EQ(device.Reset(), 2);
  device.Close();
  const std::vector<WaveOutReport> reports = ReportsUntilClosed();
  // Opened, two done, closed: the loop is handed back once however many passes it made.
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[1].header, &loop);
  EXPECT_EQ(reports[2].header, &never);
  EXPECT_EQ(reports[3].kind, Kind::kClosed);
}

TEST_F(WaveOutTest, CloseWithALoopStillPlayingHandsItBackAndCloses) {
  test::CaptureTo("/dev/null");
  ASSERT_EQ(device.Open(), kMmNoError);
  WaveHeader& loop = Header(5, 1000);
  loop.flags = kHeaderBeginLoop | kHeaderEndLoop;
  loop.loops = kLoopForever;
  device.Submit(loop);
  // No Reset before it: Close alone has to end the endless loop and report its header done ahead
  // of kClosed.
  device.Close();
  const std::vector<WaveOutReport> reports = ReportsUntilClosed();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[1].kind, Kind::kDone);
  EXPECT_EQ(reports[2].kind, Kind::kClosed);
}

TEST_F(WaveOutTest, SecondOpenBeforeTheCloseIsTakenIsRefusedAsAllocated) {
  ASSERT_EQ(device.Open(), kMmNoError);
  EXPECT_EQ(device.Open(), kMmAllocated);
  device.Close();
  ReportsUntilClosed();
  EXPECT_EQ(device.Open(), kMmNoError);
  device.Close();
  EXPECT_EQ(ReportsUntilClosed().back().kind, Kind::kClosed);
}

// Only the default output in the generator's format opens; a refused open leaves nothing open
// and says why.
TEST_F(WaveOutTest, NamedDeviceOrOtherFormatIsRefusedBeforeAnythingOpens) {
  output::OutputFormat mono;
  mono.channels = 1;
  output::OutputFormat offList;  // a rate no format has
  offList.sampleRate = 22050;
  const struct {
    const char* id;
    output::OutputFormat format;
    uint32_t code;
  } cases[] = {
      {"hw:0", output::kDefaultOutputFormat, kMmNoDriver},
      {"", mono, kWaveBadFormat},
      {"", offList, kWaveBadFormat},
  };
  // All refusals hit the same device object, and the open after the loop shows that they leave it
  // usable.
  for (const auto& c : cases) {
    EXPECT_EQ(device.Open(c.id, c.format, kSteppedLatency), c.code) << c.id;
    EXPECT_FALSE(device.isOpen());
    EXPECT_NE(std::strlen(device.openErrorDetail()), 0u);
  }
  ASSERT_EQ(device.Open(output::kDefaultDevice, output::kDefaultOutputFormat, kLoopedLatency),
            kMmNoError);
  device.Close();
  EXPECT_EQ(ReportsUntilClosed().back().kind, Kind::kClosed);
}

}  // namespace
}  // namespace tessimar::audio
