/*
 * Gathers playable outputs from two sources into one list and looks devices up in it. The Pulse
 * side sends two asynchronous requests and sleeps until their callbacks have filled a shared
 * query; the PortAudio side is a plain loop over indices. Pulse entries come first, and whether
 * the server answered decides which side may mark the default.
 */
#include "audio/DeviceList.h"

#include <portaudio.h>
#include <pulse/pulseaudio.h>

#include "audio/AlsaProbe.h"
#include "audio/PortAudioSession.h"
#include "audio/PulseConnection.h"

namespace tessimar::audio {
namespace {

// Lives on the stack of AddPulseSinks, which therefore waits for the callbacks that write to it.
struct SinkQuery {
  pa_threaded_mainloop* loop = nullptr;
  std::vector<OutputDeviceInfo>* out = nullptr;
  std::string defaultSink;
  bool serverDone = false;
  bool sinksDone = false;
};

void OnServerInfo(pa_context*, const pa_server_info* info, void* query) {
  auto* q = static_cast<SinkQuery*>(query);
  if (info != nullptr && info->default_sink_name != nullptr)
    q->defaultSink = info->default_sink_name;
  // Set even when info is null, so a failed request still ends the wait.
  q->serverDone = true;
  pa_threaded_mainloop_signal(q->loop, 0);
}

void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* query) {
  auto* q = static_cast<SinkQuery*>(query);
  // Called once per sink, then once more with eol nonzero: positive at the end of the list,
  // negative on error.
  if (eol != 0 || info == nullptr) {
    q->sinksDone = true;
    pa_threaded_mainloop_signal(q->loop, 0);
    return;
  }
  OutputDeviceInfo d;
  d.id = std::string(kPulsePrefix) + info->name;
  d.name = info->description != nullptr ? info->description : info->name;
  d.backEnd = "pulse";
  // A configured latency of 0 falls back to the measured one; 20000 microseconds become 0.02 s.
  const pa_usec_t latency =
      info->configured_latency != 0 ? info->configured_latency : info->latency;
  d.latencySeconds = static_cast<double>(latency) / PA_USEC_PER_SEC;
  q->out->push_back(std::move(d));
}

// The server's sinks, in the server's order; false when no server answers.
bool AddPulseSinks(std::vector<OutputDeviceInfo>& out) {
  PulseConnection conn;
  if (!conn.Connect()) return false;
  SinkQuery q;
  q.loop = conn.loop;
  q.out = &out;
  const std::size_t first = out.size();
  {
    PulseLock lock(conn);
    pa_operation* server = pa_context_get_server_info(conn.ctx, &OnServerInfo, &q);
    pa_operation* sinks = pa_context_get_sink_info_list(conn.ctx, &OnSinkInfo, &q);
    // A null operation never calls back, so it is not waited for. The wait releases the loop's
    // lock, letting the callbacks run.
    while ((server != nullptr && !q.serverDone) || (sinks != nullptr && !q.sinksDone)) {
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(conn.ctx))) break;
      pa_threaded_mainloop_wait(conn.loop);
    }
    if (server != nullptr) pa_operation_unref(server);
    if (sinks != nullptr) pa_operation_unref(sinks);
  }
  conn.Disconnect();
  // Marked only now because the two answers arrive separately. With the prefix cut, "pulse:hdmi"
  // compares as "hdmi".
  for (std::size_t i = first; i < out.size(); ++i) {
    out[i].isDefault = out[i].id.substr(kPulsePrefix.size()) == q.defaultSink;
  }
  return true;
}

void AddPortAudioOutputs(std::vector<OutputDeviceInfo>& out, bool markDefault) {
  if (!AlsaHasSomeOutput()) return;
  PortAudioSession session;
  if (!session.ok()) return;
  QuietStderr quiet;  // probing each ALSA PCM talks on stderr
  const PaDeviceIndex count = Pa_GetDeviceCount();
  const PaDeviceIndex def = Pa_GetDefaultOutputDevice();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info == nullptr || info->maxOutputChannels < 2) continue;
    OutputDeviceInfo d;
    d.id = std::string(kAlsaPrefix) + info->name;
    d.name = info->name;
    d.backEnd = "alsa";
    d.latencySeconds = info->defaultLowOutputLatency;
    // Without a default output, def is negative and matches no index.
    d.isDefault = markDefault && i == def;
    out.push_back(std::move(d));
  }
}

}  // namespace

std::vector<OutputDeviceInfo> ListOutputDevices() {
  std::vector<OutputDeviceInfo> devices;
  const bool server = AddPulseSinks(devices);
  AddPortAudioOutputs(devices, !server);
  return devices;
}

std::optional<OutputDeviceInfo> FindOutputDevice(const std::vector<OutputDeviceInfo>& devices,
                                                 std::string_view text) {
  // Ids get a full pass first, so a later device's id beats an earlier device's equal name.
  for (const OutputDeviceInfo& d : devices) {
    if (text.empty() ? d.isDefault : d.id == text) return d;
  }
  if (text.empty()) return std::nullopt;
  for (const OutputDeviceInfo& d : devices) {
    if (d.name == text) return d;
  }
  return std::nullopt;
}

}  // namespace tessimar::audio
