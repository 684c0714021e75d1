// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/DeviceState.h"

#include <cerrno>
#include <cmath>
#include <string>

#include "audio/AlsaProbe.h"
#include "audio/DeviceList.h"
#include "audio/MMErrorMessage.h"
#include "audio/PortAudioCodes.h"
#include "audio/PulseConnection.h"
#include "audio/StreamWriter.h"
#include "audio/Watchdog.h"
#include "output/ThreadPriority.h"
#include "synth/SampleFormat.h"

namespace tessimar::audio {
namespace {

// The output device that name stands for: "jack:NAME" one of JACK's, else the ALSA device of
// that name, else (an id stored before JACK's devices had their own) JACK's of that name;
// paNoDevice when none is.
PaDeviceIndex FindOutputDevice(const std::string& name) {
  const bool jackOnly = name.starts_with(kJackPrefix);
  const std::string wanted = jackOnly ? name.substr(kJackPrefix.size()) : name;
  const PaDeviceIndex count = Pa_GetDeviceCount();
  PaDeviceIndex jackMatch = paNoDevice;
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info == nullptr || info->maxOutputChannels <= 0 || wanted != info->name) continue;
    if (IsJackDevice(*info)) {
      if (jackMatch == paNoDevice) jackMatch = i;
    } else if (!jackOnly) {
      return i;
    }
  }
  return jackMatch;
}

}  // namespace

uint32_t DeviceState::Open(const std::string& deviceName, const output::OutputFormat& f,
                           double suggestedLatency) {
  if (!(suggestedLatency > 0.0)) suggestedLatency = kSteppedLatency;
  if (open) return kMmAllocated;
  openDetail = "";
  openServerRate = 0;
  if (!AlsaHasSomeOutput()) {
    openDetail = "no sound card and no default output device";
    return kMmNoDriver;
  }
  // PortAudio's probing opens every ALSA PCM, the pulse plugin's among them, which waits for
  // ever on a sound server that took its connection and does not answer: such a server is
  // named instead, after a bounded wait.
  openProblem = SilentServerProblem();
  if (!openProblem.empty()) {
    openDetail = openProblem.c_str();
    return kMmNoDriver;
  }
  format = f;
  if (const uint32_t code = StartSession(); code != kMmNoError) return code;
  if (const uint32_t code = OpenStream(deviceName, suggestedLatency); code != kMmNoError)
    return code;
  BeginOpen();
  open = true;
  writer = std::thread([this] {
    output::ResetCurrentThreadPriority();
    RunStreamWriter(*this);
  });
  watchdog = std::thread([this] {
    output::ResetCurrentThreadPriority();
    RunWatchdog(*this);
  });
  Notify();
  return kMmNoError;
}

// Pa_Initialize for this open; on failure nothing is left initialised.
uint32_t DeviceState::StartSession() {
  session.emplace();
  if (session->ok()) return kMmNoError;
  const PaError err = session->error();
  openDetail = session->errorText();  // static texts, alive after the session
  session.reset();
  return err == paInsufficientMemory ? kMmNoMem : kMmError;
}

// The default output (deviceName empty) or the output device of that name in format (its rate,
// its channels, paInt16, paInt24 packed or paFloat32), buffering suggestedLatency seconds or the
// device's low default if that is more. On failure the session is ended.
uint32_t DeviceState::OpenStream(const std::string& deviceName, double suggestedLatency) {
  PaError err = paNoError;
  int32_t jackRate = 0;  // Hz of the JACK server the device belongs to; 0 for ALSA's
  {
    QuietStderr quiet;  // the first open of a PCM may load plugins that talk on stderr
    const PaDeviceIndex device =
        deviceName.empty() ? Pa_GetDefaultOutputDevice() : FindOutputDevice(deviceName);
    if (device == paNoDevice) {
      err = paNoDevice;
    } else {
      PaStreamParameters out{};
      out.device = device;
      out.channelCount = format.channels;
      out.sampleFormat = format.encoding == SampleEncoding::kS24   ? paInt24
                         : format.encoding == SampleEncoding::kF32 ? paFloat32
                                                                   : paInt16;
      const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
      if (info != nullptr && IsJackDevice(*info)) {
        jackRate = static_cast<int32_t>(std::lround(info->defaultSampleRate));
      }
      out.suggestedLatency = suggestedLatency;
      if (info != nullptr && info->defaultLowOutputLatency > out.suggestedLatency) {
        out.suggestedLatency = info->defaultLowOutputLatency;
      }
      out.hostApiSpecificStreamInfo = nullptr;
      err = Pa_OpenStream(&stream, nullptr, &out, format.sampleRate, paFramesPerBufferUnspecified,
                          paClipOff | paDitherOff, nullptr, nullptr);
    }
  }
  if (err != paNoError) {
    stream = nullptr;
    openDetail = err != paNoDevice    ? Pa_GetErrorText(err)
                 : deviceName.empty() ? "no default output device"
                                      : "no output device of that name";
    if (err == paInvalidSampleRate && jackRate > 0) {
      // A JACK server plays at its own rate only: say which.
      openProblem = "the JACK server runs at " + std::to_string(jackRate) + " Hz, not " +
                    std::to_string(format.sampleRate) + " Hz";
      openDetail = openProblem.c_str();
      openServerRate = jackRate;
    }
    const uint32_t code = PortAudioOpenCode(err);
    session.reset();
    return code;
  }
  const PaStreamInfo* info = Pa_GetStreamInfo(stream);
  latency = info != nullptr ? info->outputLatency : 0.0;
  return kMmNoError;
}

// Clears what a previous open left and queues kOpened.
void DeviceState::BeginOpen() {
  std::lock_guard lock(mutex);
  headers.Clear();
  reports.Clear();
  resetRequested = false;
  closeRequested = false;
  framesPlayed.store(0, std::memory_order_relaxed);
  failureReported = false;
  watchdogStop = false;
  Beat();
  reports.Opened();
}

void DeviceState::Submit(WaveHeader& header) {
  if (!open) return;
  {
    std::lock_guard lock(mutex);
    if (closeRequested || !headers.Add(&header)) return;
  }
  wake.notify_one();
}

int32_t DeviceState::RequestReset() {
  if (!open) return 0;
  int32_t held = 0;
  {
    std::lock_guard lock(mutex);
    held = static_cast<int32_t>(headers.held());
    resetRequested = true;
  }
  wake.notify_one();
  return held;
}

void DeviceState::RequestClose() {
  if (!open) return;
  {
    std::lock_guard lock(mutex);
    closeRequested = true;
  }
  wake.notify_one();
}

bool DeviceState::TakeReport(WaveOutReport& report) {
  {
    std::lock_guard lock(mutex);
    if (!reports.Take(report)) return false;
  }
  if (report.kind == WaveOutReport::Kind::kClosed) {
    // The writer pushed this as its last act; the join is immediate.
    if (writer.joinable()) writer.join();
    if (watchdog.joinable()) watchdog.join();
    session.reset();
    open = false;
  }
  return true;
}

void DeviceState::SetPlayLimit(int64_t frames) {
  std::lock_guard lock(mutex);
  playLimit = frames;
}

void DeviceState::Abandon(const std::shared_ptr<DeviceState>& keepAlive) {
  {
    std::lock_guard lock(mutex);
    abandoned = true;
    closeRequested = true;
    resetRequested = true;
  }
  wake.notify_one();
  StopWatchdog();
  if (watchdog.joinable()) watchdog.join();
  // The writer keeps the state alive through its own reference; it closes the stream and ends
  // the PortAudio session whenever PortAudio lets it go.
  if (writer.joinable()) {
    std::thread stuck = std::move(writer);
    writer = std::thread([keep = keepAlive, t = std::move(stuck)]() mutable {
      t.join();
      keep->session.reset();
    });
    writer.detach();
  }
}

void DeviceState::StopWatchdog() {
  {
    std::lock_guard lock(mutex);
    watchdogStop = true;
  }
  watchdogWake.notify_all();
}

}  // namespace tessimar::audio
