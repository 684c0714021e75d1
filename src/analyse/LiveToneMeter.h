// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A meter for the tone arriving at an input while it plays: fed the input's frames as they come,
// it reads the latest half second of one channel for the tone's level (dBFS, a full-scale sine
// at 0), its frequency and its THD+N (everything but the tone in the 20 Hz .. 20 kHz band, to
// half the rate where that is lower).
//
// The reading is one spectrum of a 7-term Blackman-Harris window over the half second (bins of
// 2 Hz at every rate): its side lobes lie near -180 dB, so the tone stays within +-8 bins of its
// peak and every bin outside them is the residual. The tone's power is the sum over those bins,
// its frequency their power centroid; the residual's power is the band's other bins, scaled up by
// the share of the band the tone's bins hide. Cheap enough to read a few times a second beside
// playing: one real transform of rate / 2 points per reading, and the buffers and the transform's
// plan made once, at construction (Push and Read allocate nothing).
#include <cstdint>
#include <memory>
#include <vector>

namespace tessimar::analyse {

struct LiveToneReading {
  enum class State {
    kWaiting,  // fewer frames than one reading needs have arrived since the last Clear
    kSilent,   // nothing above -110 dBFS: no signal reaches the input
    kNoTone,   // a signal, but no steady tone: the residual is within 10 dB of the loudest peak
    kTone,     // a tone read: every figure holds
  };
  State state = State::kWaiting;
  double hz = 0.0;         // the tone's frequency
  double levelDbfs = 0.0;  // its level, a full-scale sine at 0 dBFS
  double rmsDbfs = 0.0;    // the whole half second's, same scale (also without a tone)
  double thdnDb = 0.0;     // the band's residual over the tone (dB)
  double thdnPercent = 0.0;
};

class LiveToneMeter {
 public:
  // rate in Hz (at least 8000); the half second read is rate / 2 frames, rounded to even.
  explicit LiveToneMeter(double rate);
  ~LiveToneMeter();
  LiveToneMeter(const LiveToneMeter&) = delete;
  LiveToneMeter& operator=(const LiveToneMeter&) = delete;

  double rate() const { return rate_; }
  int64_t windowFrames() const { return n_; }

  // Adds frames arriving at the input: interleaved, channels per frame, channel the one read.
  void Push(const float* interleaved, int64_t frames, int channels, int channel);
  // Forgets every frame pushed (another input, a restart): Read waits for a new half second.
  void Clear();
  // Reads the latest half second pushed.
  LiveToneReading Read();

 private:
  struct Transform;
  double rate_ = 0.0;
  int64_t n_ = 0;
  std::vector<float> ring_;     // the latest n_ frames, oldest at write_ once filled
  int64_t write_ = 0;           // next place written in ring_
  int64_t filled_ = 0;          // frames in ring_, up to n_
  std::vector<double> window_;  // n_ coefficients
  double windowSquares_ = 0.0;  // their sum of squares
  std::vector<double> power_;   // n_ / 2 + 1 bins' power of the latest reading
  std::unique_ptr<Transform> transform_;
};

}  // namespace tessimar::analyse
