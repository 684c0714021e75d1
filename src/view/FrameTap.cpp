#include "view/FrameTap.h"

#include <algorithm>

namespace tessimar::view {

void FrameTap::ToFloat(const int16_t* in, float* out, int32_t values) {
  constexpr float kScale = 1.0F / 32768.0F;
  for (int32_t i = 0; i < values; ++i) out[i] = static_cast<float>(in[i]) * kScale;
}

void FrameTap::Opened(const output::OutputFormat& format) {
  // Only 16-bit frames are shown: another encoding's samples would read as garbage.
  channels_ = format.encoding == SampleEncoding::kS16 ? format.channels : 0;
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
  // Stereo 16-bit runs only; another format shows nothing rather than garbage.
  if (channels_ != FrameBlock::kChannels || header.data == nullptr) return;
  const int64_t frames = header.bufferLength / (sizeof(int16_t) * FrameBlock::kChannels);
  const bool looped =
      (header.flags & kHeaderBeginLoop) != 0 && (header.flags & kHeaderEndLoop) != 0;
  for (int64_t done = 0; done < frames; done += FrameBlock::kFrames) {
    FrameBlock* block = queue_.BeginPush();
    if (block == nullptr) {
      queue_.Dropped();
      continue;
    }
    const auto n = static_cast<int32_t>(std::min<int64_t>(FrameBlock::kFrames, frames - done));
    block->kind = FrameBlock::Kind::kFrames;
    block->startFrame = startFrame + done;
    block->frames = n;
    block->loopStart = startFrame;
    block->loopFrames = looped ? frames : 0;
    block->frequencyHz = frequencyHz;
    ToFloat(header.data + done * FrameBlock::kChannels, block->samples, n * FrameBlock::kChannels);
    queue_.Publish();
  }
}

}  // namespace tessimar::view
