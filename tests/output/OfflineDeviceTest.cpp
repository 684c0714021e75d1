// The offline device against the OutputDevice contract: order, loops, the play limit, reset,
// close, a refusing sink and the opens it refuses.
#include "output/OfflineDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CollectingSink.h"
#include "output/MMErrorMessage.h"
#include "synth/SampleSink.h"

namespace tessimar::output {
namespace {

using Kind = DeviceReport::Kind;

using testing::CollectingSink;

// A header over frames frames whose left samples count up from first (right: negated).
struct Buffer {
  Buffer(int frames, int16_t first, bool looped = false) : data(2 * frames) {
    for (int i = 0; i < frames; ++i) {
      data[2 * i] = static_cast<int16_t>(first + i);
      data[2 * i + 1] = static_cast<int16_t>(-(first + i));
    }
    header.data = data.data();
    header.bufferLength = static_cast<uint32_t>(frames) * 4;
    if (looped) {
      header.flags = kHeaderBeginLoop | kHeaderEndLoop;
      header.loops = kLoopForever;
    }
  }
  std::vector<int16_t> data;
  WaveHeader header;
};

class OfflineDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { device.SetSink(&sink); }
  uint32_t Open() { return device.Open(kDefaultDevice, kGeneratorFormat, kSteppedLatency); }
  std::vector<DeviceReport> Take() {
    std::vector<DeviceReport> out;
    DeviceReport r;
    while (device.TakeReport(r)) out.push_back(r);
    return out;
  }
  std::vector<int16_t> Left() const {
    std::vector<int16_t> left;
    for (std::size_t i = 0; i < sink.samples.size(); i += 2) left.push_back(sink.samples[i]);
    return left;
  }

  CollectingSink sink;
  OfflineDevice device;
};

TEST_F(OfflineDeviceTest, HeadersPlayInOrderAndAreDoneAfterTheirBytes) {
  ASSERT_EQ(Open(), kMmNoError);
  EXPECT_TRUE(device.isOpen());
  Buffer a(3, 10), b(2, 100);
  device.Submit(a.header);
  device.Submit(b.header);
  std::vector<DeviceReport> r = Take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, Kind::kOpened);
  EXPECT_TRUE(sink.samples.empty());  // nothing plays by itself

  ASSERT_TRUE(device.PlayNext());
  EXPECT_EQ(Left(), (std::vector<int16_t>{10, 11, 12}));
  r = Take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, Kind::kDone);
  EXPECT_EQ(r[0].header, &a.header);
  ASSERT_TRUE(device.PlayNext());
  EXPECT_EQ(Left(), (std::vector<int16_t>{10, 11, 12, 100, 101}));
  EXPECT_EQ(sink.samples[9], -101);
  EXPECT_EQ(Take()[0].header, &b.header);
  EXPECT_FALSE(device.PlayNext());  // nothing queued
  EXPECT_EQ(device.framesPlayed(), 5);

  device.Close();
  r = Take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, Kind::kClosed);
  EXPECT_FALSE(device.isOpen());
  EXPECT_EQ(Open(), kMmNoError);  // and opens again
}

TEST_F(OfflineDeviceTest, LoopRepeatsUntilResetAndTheLimitStopsAtItsFrame) {
  device.SetPlayLimit(7);
  ASSERT_EQ(Open(), kMmNoError);
  Take();
  Buffer loop(3, 1, true);
  device.Submit(loop.header);
  int plays = 0;
  while (device.PlayNext()) ++plays;
  EXPECT_EQ(plays, 3);
  EXPECT_EQ(Left(), (std::vector<int16_t>{1, 2, 3, 1, 2, 3, 1}));
  std::vector<DeviceReport> r = Take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, Kind::kLimitReached);
  EXPECT_EQ(device.framesPlayed(), 7);
  // The looping header is still held: a reset hands it back, once.
  EXPECT_EQ(device.Reset(), 1);
  r = Take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, Kind::kDone);
  EXPECT_EQ(device.Reset(), 0);
  device.Close();
  device.Close();  // a second close does nothing
  r = Take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, Kind::kClosed);
}

TEST_F(OfflineDeviceTest, AHeaderEndingAtTheLimitIsDoneBeforeTheLimitIsReported) {
  device.SetPlayLimit(4);
  ASSERT_EQ(Open(), kMmNoError);
  Take();
  Buffer a(4, 0), b(4, 50);
  device.Submit(a.header);
  device.Submit(b.header);
  ASSERT_TRUE(device.PlayNext());
  EXPECT_FALSE(device.PlayNext());
  const std::vector<DeviceReport> r = Take();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].kind, Kind::kDone);
  EXPECT_EQ(r[1].kind, Kind::kLimitReached);
  EXPECT_EQ(sink.samples.size(), 8u);
  // Close hands back what is still queued before it reports closing.
  device.Close();
  const std::vector<DeviceReport> rest = Take();
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].header, &b.header);
  EXPECT_EQ(rest[1].kind, Kind::kClosed);
}

TEST_F(OfflineDeviceTest, ARefusingSinkIsADeviceFailure) {
  ASSERT_EQ(Open(), kMmNoError);
  Take();
  Buffer a(4, 0);
  device.Submit(a.header);
  sink.failAfterWrites = sink.writes;
  ASSERT_TRUE(device.PlayNext());
  const std::vector<DeviceReport> r = Take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, Kind::kFailed);
  EXPECT_NE(r[0].detail[0], '\0');
  EXPECT_EQ(device.framesPlayed(), 0);
  EXPECT_FALSE(device.PlayNext());  // a failed device plays no more
}

TEST_F(OfflineDeviceTest, RefusedOpens) {
  EXPECT_EQ(device.Open("hw:1", kGeneratorFormat, 0.0), kMmNoDriver);
  EXPECT_NE(device.openErrorDetail()[0], '\0');
  OutputFormat mono;
  mono.channels = 1;
  EXPECT_EQ(device.Open(kDefaultDevice, mono, 0.0), kWaveBadFormat);
  OutputFormat offList;  // a rate no format has
  offList.sampleRate = 22050;
  EXPECT_EQ(device.Open(kDefaultDevice, offList, 0.0), kWaveBadFormat);
  EXPECT_FALSE(device.isOpen());
  // Every rate and encoding of the formats opens.
  for (const int32_t rate : kSampleRates) {
    for (const SampleEncoding e :
         {SampleEncoding::kS16, SampleEncoding::kS24, SampleEncoding::kF32}) {
      const OutputFormat format{.sampleRate = rate, .channels = kChannels, .encoding = e};
      ASSERT_EQ(device.Open(kDefaultDevice, format, 0.0), kMmNoError)
          << OutputFormatCaption(format);
      device.Close();
      Take();
    }
  }
  ASSERT_EQ(Open(), kMmNoError);
  EXPECT_EQ(Open(), kMmAllocated);  // until the closed report is taken
  device.Close();
  Take();
  EXPECT_EQ(Open(), kMmNoError);
  // Abandon drops everything and makes it ready again.
  Buffer a(2, 0);
  device.Submit(a.header);
  device.Abandon();
  EXPECT_FALSE(device.isOpen());
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Open(), kMmNoError);
}

// Write-ahead (the offline run's mode): a stepped header goes to the sink at its submit, cut at
// the play limit; playing then only counts it and reports it, in the order submitted.
TEST_F(OfflineDeviceTest, WriteAheadWritesAtSubmitAndPlaysInOrderUpToTheLimit) {
  device.SetWriteAhead(true);
  device.SetPlayLimit(5);
  ASSERT_EQ(Open(), kMmNoError);
  Take();
  Buffer a(3, 10), b(4, 100);
  device.Submit(a.header);
  device.Submit(b.header);
  EXPECT_EQ(Left(), (std::vector<int16_t>{10, 11, 12, 100, 101}));
  EXPECT_EQ(device.framesAhead(), 5);
  EXPECT_EQ(device.framesPlayed(), 0);
  EXPECT_TRUE(Take().empty());  // nothing is done before it is played

  ASSERT_TRUE(device.PlayNext());
  std::vector<DeviceReport> r = Take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, Kind::kDone);
  EXPECT_EQ(r[0].header, &a.header);
  EXPECT_EQ(device.framesPlayed(), 3);
  device.PlayNext();
  r = Take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, Kind::kLimitReached);  // b is cut by the limit, so it is still held
  EXPECT_EQ(device.framesPlayed(), 5);
  EXPECT_EQ(sink.samples.size(), 10u);  // nothing written twice, nothing past the limit
  EXPECT_EQ(device.Reset(), 1);
  r = Take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].header, &b.header);
  // Each header has its own buffer back.
  EXPECT_EQ(a.header.data, a.data.data());
  EXPECT_EQ(b.header.data, b.data.data());
}

}  // namespace
}  // namespace tessimar::output
