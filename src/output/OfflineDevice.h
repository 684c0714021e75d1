#pragma once
// An output device without a clock: what would be played goes into a SampleSink as fast as the
// owner asks for it. Headers play in the order submitted, a looped header repeats, each is
// reported done once its bytes have gone to the sink, the play limit stops at exactly its
// frame, Close reports kClosed. Nothing plays by itself: each PlayNext plays one pass of the
// oldest header. A sink that refuses a write is a device failure (kFailed).
//
// With write-ahead on (an owner that turns its run into a file), a header that is not looped
// goes to the sink as soon as it is submitted behind headers that have all gone already, up to
// the play limit; PlayNext then only counts it played and reports it. A header so handed back
// is lent room in the sink's own memory (SampleSink::Reserve, where it is next in the stream) in
// place of its buffer until it is submitted again: the refill computes the samples there and the
// submit hands them to the sink without a copy. The header's own buffer is put back at that
// submit, or at the next PlayNext, Reset, Close or Abandon when it is not submitted again.
#include <cstdint>
#include <deque>
#include <string>

#include "output/OutputDevice.h"

namespace tessimar {
class SampleSink;
}

namespace tessimar::output {

class OfflineDevice final : public OutputDevice {
 public:
  OfflineDevice() = default;
  OfflineDevice(const OfflineDevice&) = delete;
  OfflineDevice& operator=(const OfflineDevice&) = delete;

  // Told of each header as it is queued, with the frame of this open at which its first pass
  // will start (frames played so far plus the headers queued ahead of it), so that an owner can
  // say where each buffer lands in the output. Kept by reference; nullptr: no one is told.
  class SubmitObserver {
   public:
    virtual ~SubmitObserver() = default;
    virtual void Submitted(const WaveHeader& header, int64_t startFrame) = 0;
  };
  void SetSubmitObserver(SubmitObserver* observer) { submitObserver_ = observer; }

  // Where played frames go (nullptr: nothing can play). Kept by reference; may change between
  // opens or while open.
  void SetSink(SampleSink* sink) { sink_ = sink; }

  // Off by default; set between opens.
  void SetWriteAhead(bool on) { writeAhead_ = on; }

  // Plays one pass of the oldest header (up to the play limit) into the sink and queues the
  // reports that follow from it. false when nothing could play: not open, closing, failed,
  // limit reached, nothing queued or no sink.
  bool PlayNext();

  // Only the default device (empty id; anything else: kMmNoDriver), stereo at a rate of
  // kSampleRates in any encoding (else kWaveBadFormat): 16-bit frames go to the sink's
  // WriteSamples, 24-bit and float ones to its WriteEncoded. The latency is ignored: nothing is
  // buffered.
  uint32_t Open(const std::string& deviceId, const OutputFormat& format,
                double latencySeconds) override;
  const char* openErrorDetail() const override { return openDetail_; }
  void Submit(WaveHeader& header) override;
  int32_t Reset() override;
  void Close() override;
  bool TakeReport(DeviceReport& report) override;
  void Abandon() override;
  void SetPlayLimit(int64_t frames) override { playLimit_ = frames; }
  bool isOpen() const override { return open_; }
  int64_t underruns() const override { return 0; }
  int64_t framesPlayed() const override { return played_; }
  // Write-ahead: frames in the sink that have not played yet (a reset counts them played).
  int64_t framesAhead() const { return ahead_; }
  double outputLatencySeconds() const override { return 0.0; }

 private:
  struct Queued {
    WaveHeader* header = nullptr;
    bool written = false;  // went to the sink at its submit (write-ahead)
  };
  void Push(DeviceReport::Kind kind, WaveHeader* header = nullptr);
  void Fail();
  // Frames the sink may still take: all but those past the play limit, of count.
  int64_t WithinLimit(int64_t from, int64_t count) const;
  int64_t FramesOf(const WaveHeader& header) const;      // in the open's format
  bool Write(const WaveHeader& header, int64_t frames);  // its first frames into the sink
  void Lend(WaveHeader& header);  // the header's next fill goes into the sink's memory
  void Unlend();                  // puts a lent header's own buffer back

  SampleSink* sink_ = nullptr;
  OutputFormat format_ = kGeneratorFormat;  // of the present (or last) open
  SubmitObserver* submitObserver_ = nullptr;
  std::deque<Queued> queue_;  // submitted, not yet handed back; front plays next
  std::deque<DeviceReport> reports_;
  uint32_t passes_ = 0;  // passes the front header has played (finite loops)
  int64_t playLimit_ = -1;
  int64_t played_ = 0;  // frames of this open played (with write-ahead: counted by PlayNext)
  int64_t ahead_ = 0;   // write-ahead: frames gone to the sink but not yet played
  WaveHeader* lent_ = nullptr;  // the header lent the sink's memory, if any
  int16_t* lentRoom_ = nullptr;
  int16_t* lentOwn_ = nullptr;  // its own buffer
  bool writeAhead_ = false;
  const char* openDetail_ = "";
  bool open_ = false;
  bool closing_ = false;
  bool stalled_ = false;  // failed or at the play limit: nothing more plays
};

}  // namespace tessimar::output
