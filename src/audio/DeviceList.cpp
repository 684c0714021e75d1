// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/DeviceList.h"

#include <portaudio.h>
#include <pulse/pulseaudio.h>

#include <cmath>

#include "audio/AlsaProbe.h"
#include "audio/PortAudioSession.h"
#include "audio/PulseConnection.h"

namespace tessimar::audio {
namespace {

struct SinkQuery {
  pa_threaded_mainloop* loop = nullptr;
  std::vector<OutputDeviceInfo>* out = nullptr;
  std::string defaultSink;
  bool serverDone = false;
  bool sinksDone = false;
};

// What AddPulseSinks found.
enum class ServerAnswer { kListed, kNone, kSilent };

void OnServerInfo(pa_context*, const pa_server_info* info, void* query) {
  auto* q = static_cast<SinkQuery*>(query);
  if (info != nullptr && info->default_sink_name != nullptr)
    q->defaultSink = info->default_sink_name;
  q->serverDone = true;
  pa_threaded_mainloop_signal(q->loop, 0);
}

void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* query) {
  auto* q = static_cast<SinkQuery*>(query);
  if (eol != 0 || info == nullptr) {
    q->sinksDone = true;
    pa_threaded_mainloop_signal(q->loop, 0);
    return;
  }
  OutputDeviceInfo d;
  d.id = std::string(kPulsePrefix) + info->name;
  d.name = info->description != nullptr ? info->description : info->name;
  d.backEnd = "pulse";
  const pa_usec_t latency =
      info->configured_latency != 0 ? info->configured_latency : info->latency;
  d.latencySeconds = static_cast<double>(latency) / PA_USEC_PER_SEC;
  q->out->push_back(std::move(d));
}

// The server's sinks, in the server's order. kSilent (problem set) for a server that is there
// and stops answering before the list is complete.
ServerAnswer AddPulseSinks(std::vector<OutputDeviceInfo>& out, std::string& problem) {
  PulseConnection conn;
  if (!conn.Connect()) {
    if (!conn.silent()) return ServerAnswer::kNone;
    problem = conn.error();
    return ServerAnswer::kSilent;
  }
  bool expired = false;
  SinkQuery q;
  q.loop = conn.loop;
  q.out = &out;
  const std::size_t first = out.size();
  {
    PulseLock lock(conn);
    const PulseDeadline deadline(conn, kServerAnswerUsec);
    pa_operation* server = pa_context_get_server_info(conn.ctx, &OnServerInfo, &q);
    pa_operation* sinks = pa_context_get_sink_info_list(conn.ctx, &OnSinkInfo, &q);
    while ((server != nullptr && !q.serverDone) || (sinks != nullptr && !q.sinksDone)) {
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(conn.ctx))) break;
      if (deadline.expired()) {
        expired = true;
        break;
      }
      pa_threaded_mainloop_wait(conn.loop);
    }
    // A late answer must not reach q once this scope is gone.
    if (server != nullptr) pa_operation_cancel(server);
    if (sinks != nullptr) pa_operation_cancel(sinks);
    if (server != nullptr) pa_operation_unref(server);
    if (sinks != nullptr) pa_operation_unref(sinks);
  }
  conn.Disconnect();
  if (expired) {
    out.resize(first);
    problem = "the sound server stopped answering while its devices were listed";
    return ServerAnswer::kSilent;
  }
  for (std::size_t i = first; i < out.size(); ++i) {
    out[i].isDefault = out[i].id.substr(kPulsePrefix.size()) == q.defaultSink;
  }
  return ServerAnswer::kListed;
}

// problem is set when PortAudio could not be asked (its start did not finish in time).
void AddPortAudioOutputs(std::vector<OutputDeviceInfo>& out, bool markDefault,
                         std::string& problem) {
  if (!AlsaHasSomeOutput()) return;
  PortAudioSession session;
  if (!session.ok()) {
    if (session.timedOut()) problem = session.errorText();
    return;
  }
  QuietStderr quiet;  // probing each ALSA PCM talks on stderr
  const PaDeviceIndex count = Pa_GetDeviceCount();
  const PaDeviceIndex def = Pa_GetDefaultOutputDevice();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info == nullptr || info->maxOutputChannels < 2) continue;
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    const bool jack = api != nullptr && api->type == paJACK;
    OutputDeviceInfo d;
    d.id = std::string(jack ? kJackPrefix : kAlsaPrefix) + info->name;
    d.name = info->name;
    d.backEnd = jack ? "jack" : "alsa";
    d.latencySeconds = info->defaultLowOutputLatency;
    // A JACK server plays at its own rate only, which PortAudio gives as the default.
    if (jack) d.sampleRate = static_cast<int32_t>(std::lround(info->defaultSampleRate));
    d.isDefault = markDefault && i == def;
    out.push_back(std::move(d));
  }
}

struct SourceQuery {
  pa_threaded_mainloop* loop = nullptr;
  std::vector<InputDeviceInfo>* out = nullptr;
  std::string defaultSource;
  bool serverDone = false;
  bool sourcesDone = false;
};

void OnSourceServerInfo(pa_context*, const pa_server_info* info, void* query) {
  auto* q = static_cast<SourceQuery*>(query);
  if (info != nullptr && info->default_source_name != nullptr)
    q->defaultSource = info->default_source_name;
  q->serverDone = true;
  pa_threaded_mainloop_signal(q->loop, 0);
}

void OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* query) {
  auto* q = static_cast<SourceQuery*>(query);
  if (eol != 0 || info == nullptr) {
    q->sourcesDone = true;
    pa_threaded_mainloop_signal(q->loop, 0);
    return;
  }
  InputDeviceInfo d;
  d.id = std::string(kPulsePrefix) + info->name;
  d.name = info->description != nullptr ? info->description : info->name;
  d.backEnd = "pulse";
  d.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
  q->out->push_back(std::move(d));
}

// The server's sources, monitors included, in the server's order; as AddPulseSinks.
ServerAnswer AddPulseSources(std::vector<InputDeviceInfo>& out, std::string& problem) {
  PulseConnection conn;
  if (!conn.Connect()) {
    if (!conn.silent()) return ServerAnswer::kNone;
    problem = conn.error();
    return ServerAnswer::kSilent;
  }
  bool expired = false;
  SourceQuery q;
  q.loop = conn.loop;
  q.out = &out;
  const std::size_t first = out.size();
  {
    PulseLock lock(conn);
    const PulseDeadline deadline(conn, kServerAnswerUsec);
    pa_operation* server = pa_context_get_server_info(conn.ctx, &OnSourceServerInfo, &q);
    pa_operation* sources = pa_context_get_source_info_list(conn.ctx, &OnSourceInfo, &q);
    while ((server != nullptr && !q.serverDone) || (sources != nullptr && !q.sourcesDone)) {
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(conn.ctx))) break;
      if (deadline.expired()) {
        expired = true;
        break;
      }
      pa_threaded_mainloop_wait(conn.loop);
    }
    if (server != nullptr) pa_operation_cancel(server);
    if (sources != nullptr) pa_operation_cancel(sources);
    if (server != nullptr) pa_operation_unref(server);
    if (sources != nullptr) pa_operation_unref(sources);
  }
  conn.Disconnect();
  if (expired) {
    out.resize(first);
    problem = "the sound server stopped answering while its devices were listed";
    return ServerAnswer::kSilent;
  }
  for (std::size_t i = first; i < out.size(); ++i) {
    out[i].isDefault = out[i].id.substr(kPulsePrefix.size()) == q.defaultSource;
  }
  return ServerAnswer::kListed;
}

void AddPortAudioInputs(std::vector<InputDeviceInfo>& out, bool markDefault, std::string& problem) {
  if (!AlsaHasSomeOutput()) return;
  PortAudioSession session;
  if (!session.ok()) {
    if (session.timedOut()) problem = session.errorText();
    return;
  }
  QuietStderr quiet;
  const PaDeviceIndex count = Pa_GetDeviceCount();
  const PaDeviceIndex def = Pa_GetDefaultInputDevice();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info == nullptr || info->maxInputChannels < 1) continue;
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    const bool jack = api != nullptr && api->type == paJACK;
    InputDeviceInfo d;
    d.id = std::string(jack ? kJackPrefix : kAlsaPrefix) + info->name;
    d.name = info->name;
    d.backEnd = jack ? "jack" : "alsa";
    d.isDefault = markDefault && i == def;
    out.push_back(std::move(d));
  }
}

}  // namespace

std::vector<InputDeviceInfo> ListInputDevices(std::string* problem) {
  std::vector<InputDeviceInfo> devices;
  std::string why;
  const ServerAnswer server = AddPulseSources(devices, why);
  if (server != ServerAnswer::kSilent) {
    AddPortAudioInputs(devices, server == ServerAnswer::kNone, why);
    if (devices.empty() && why.empty() && server == ServerAnswer::kNone)
      why = "no input device: no sound server answers, and ALSA offers none";
  }
  if (problem != nullptr) *problem = why;
  return devices;
}

std::optional<InputDeviceInfo> FindInputDevice(const std::vector<InputDeviceInfo>& devices,
                                               std::string_view text) {
  for (const InputDeviceInfo& d : devices) {
    if (text.empty() ? d.isDefault : d.id == text) return d;
  }
  if (text.empty()) return std::nullopt;
  for (const InputDeviceInfo& d : devices) {
    if (d.name == text) return d;
  }
  return std::nullopt;
}

std::vector<OutputDeviceInfo> ListOutputDevices(std::string* problem) {
  std::vector<OutputDeviceInfo> devices;
  std::string why;
  const ServerAnswer server = AddPulseSinks(devices, why);
  if (server != ServerAnswer::kSilent) {
    AddPortAudioOutputs(devices, server == ServerAnswer::kNone, why);
    // A server that answers with no sink is an answer: the list is empty, with no problem.
    if (devices.empty() && why.empty() && server == ServerAnswer::kNone)
      why = "no output device: no sound server answers, and ALSA offers none";
  }
  if (problem != nullptr) *problem = why;
  return devices;
}

std::optional<OutputDeviceInfo> FindOutputDevice(const std::vector<OutputDeviceInfo>& devices,
                                                 std::string_view text) {
  for (const OutputDeviceInfo& d : devices) {
    if (text.empty() ? d.isDefault : d.id == text) return d;
  }
  if (text.empty()) return std::nullopt;
  if (text.starts_with(kAlsaPrefix)) {
    const std::string jackId =
        std::string(kJackPrefix) + std::string(text.substr(kAlsaPrefix.size()));
    for (const OutputDeviceInfo& d : devices) {
      if (d.id == jackId) return d;
    }
  }
  for (const OutputDeviceInfo& d : devices) {
    if (d.name == text) return d;
  }
  return std::nullopt;
}

}  // namespace tessimar::audio
