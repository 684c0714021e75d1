// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/FrameTap.h"

#include <algorithm>
#include <cstring>

namespace tessimar::view {

// Turns each submitted output buffer into queue blocks of stereo floats. Opened stores the channel
// count and encoding by which Submitted then reads the bytes, so it has to run before the first
// header of a new format. Both fill a slot from BeginPush and hand it over with Publish, or call
// Dropped when there is no slot.
void FrameTap::ToFloat(const int16_t* in, float* out, int32_t values) {
  constexpr float kScale = 1.0F / 32768.0F;
  for (int32_t i = 0; i < values; ++i) out[i] = static_cast<float>(in[i]) * kScale;
}

void FrameTap::ToFloat(const unsigned char* in, SampleEncoding encoding, float* out,
                       int32_t values) {
  switch (encoding) {
    case SampleEncoding::kS16: {
      for (int32_t i = 0; i < values; ++i, in += 2) {
        // Built from bytes, low one first, so in needs no alignment: 0x00 0x80 gives 0x8000, which
        // is -32768 and comes out as -1.0.
        const auto v = static_cast<int16_t>(static_cast<uint16_t>(in[0] | (in[1] << 8)));
        out[i] = static_cast<float>(v) * (1.0F / 32768.0F);
      }
      return;
    }
    case SampleEncoding::kS24: {
      for (int32_t i = 0; i < values; ++i, in += 3) {
        // Sign-extended from bit 23.
        const auto u = static_cast<uint32_t>(in[0] | (in[1] << 8) | (in[2] << 16));
        // 0xFFFFFF flips to 0x7FFFFF and less 0x800000 is -1; 0x7FFFFF flips to 0xFFFFFF and gives
        // 8388607.
        const int32_t v = static_cast<int32_t>(u ^ 0x800000U) - 0x800000;
        out[i] = static_cast<float>(v) * (1.0F / 8388608.0F);
      }
      return;
    }
    case SampleEncoding::kF32:
      std::memcpy(out, in, sizeof(float) * static_cast<std::size_t>(values));
      return;
  }
}

void FrameTap::Opened(const output::OutputFormat& format) {
  // Stored before the push, so a full queue loses the kOpened block but not the format.
  channels_ = format.channels;
  encoding_ = format.encoding;
  FrameBlock* block = queue_.BeginPush();
  if (block == nullptr) {
    queue_.Dropped();
    return;
  }
  block->kind = FrameBlock::Kind::kOpened;
  block->sampleRate = format.sampleRate;
  block->startFrame = 0;
  block->frames = 0;
  block->loopFrames = 0;
  queue_.Publish();
}

void FrameTap::Submitted(const WaveHeader& header, int64_t startFrame, double frequencyHz) {
  // Stereo runs only; another channel count shows nothing rather than garbage.
  if (channels_ != FrameBlock::kChannels || header.data == nullptr) return;
  const int64_t bytesPerFrame = int64_t{BytesPerSample(encoding_)} * FrameBlock::kChannels;
  // Whole frames only: the division leaves out a partial frame at the end.
  const int64_t frames = header.bufferLength / bytesPerFrame;
  const bool looped =
      (header.flags & kHeaderBeginLoop) != 0 && (header.flags & kHeaderEndLoop) != 0;
  for (int64_t done = 0; done < frames; done += FrameBlock::kFrames) {
    FrameBlock* block = queue_.BeginPush();
    if (block == nullptr) {
      queue_.Dropped();
      // Later blocks are still tried; their startFrame comes from done, so a dropped block leaves
      // a gap and shifts nothing.
      continue;
    }
    const auto n = static_cast<int32_t>(std::min<int64_t>(FrameBlock::kFrames, frames - done));
    block->kind = FrameBlock::Kind::kFrames;
    block->startFrame = startFrame + done;
    block->frames = n;
    // The start of the whole header, not of this block, so every block of a looped header names
    // the same loop.
    block->loopStart = startFrame;
    block->loopFrames = looped ? frames : 0;
    block->frequencyHz = frequencyHz;
    if (encoding_ == SampleEncoding::kS16) {
      // The buffers of a 16-bit run are aligned for its samples.
      ToFloat(reinterpret_cast<const int16_t*>(header.data) + done * FrameBlock::kChannels,
              block->samples, n * FrameBlock::kChannels);
    } else {
      ToFloat(header.data + done * bytesPerFrame, encoding_, block->samples,
              n * FrameBlock::kChannels);
    }
    queue_.Publish();
  }
}

}  // namespace tessimar::view
