// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/DeviceList.h"

#include <pulse/pulseaudio.h>

#include "audio/PortAudioBackEnd.h"
#include "audio/PulseConnection.h"

namespace tessimar::audio {
namespace {

// What AddPulseDevices found.
enum class ServerAnswer { kListed, kNone, kSilent };

// What differs between the server's sinks (outputs) and its sources (inputs).
template <typename Device>
struct PulseKind;

// These two specialisations let one query template serve both directions: each supplies the info
// type, the request and the server's default name, and Fill sets the one field that the other kind
// of device lacks.
template <>
struct PulseKind<OutputDeviceInfo> {
  using Info = pa_sink_info;
  static const char* DefaultName(const pa_server_info& s) { return s.default_sink_name; }
  static pa_operation* List(pa_context* ctx, pa_sink_info_cb_t cb, void* query) {
    return pa_context_get_sink_info_list(ctx, cb, query);
  }
  static void Fill(OutputDeviceInfo& d, const pa_sink_info& info) {
    // A configured latency of 0 falls back to the measured one. Both are in microseconds:
    // configured 0 and measured 25000 give 0.025 s.
    const pa_usec_t latency = info.configured_latency != 0 ? info.configured_latency : info.latency;
    d.latencySeconds = static_cast<double>(latency) / PA_USEC_PER_SEC;
  }
};

template <>
struct PulseKind<InputDeviceInfo> {
  using Info = pa_source_info;
  static const char* DefaultName(const pa_server_info& s) { return s.default_source_name; }
  static pa_operation* List(pa_context* ctx, pa_source_info_cb_t cb, void* query) {
    return pa_context_get_source_info_list(ctx, cb, query);
  }
  static void Fill(InputDeviceInfo& d, const pa_source_info& info) {
    // A source that monitors no sink carries PA_INVALID_INDEX here; any other value is the index
    // of the sink it records.
    d.isMonitor = info.monitor_of_sink != PA_INVALID_INDEX;
  }
};

// Shared between AddPulseDevices, on whose stack it lives, and the callbacks on libpulse's thread.
// The mainloop lock guards it, and no callback may run once that scope has ended.
template <typename Device>
struct DeviceQuery {
  pa_threaded_mainloop* loop = nullptr;
  std::vector<Device>* out = nullptr;
  std::string defaultName;
  bool serverDone = false;
  bool devicesDone = false;
};

template <typename Device>
void OnServerInfo(pa_context*, const pa_server_info* info, void* query) {
  auto* q = static_cast<DeviceQuery<Device>*>(query);
  if (info != nullptr) {
    // The server may have no default, and assigning a null pointer to a std::string is undefined;
    // defaultName then stays empty.
    if (const char* name = PulseKind<Device>::DefaultName(*info)) q->defaultName = name;
  }
  // Set for a null info too, which is how libpulse reports a failed request; otherwise the waiting
  // thread would sit until its deadline.
  q->serverDone = true;
  pa_threaded_mainloop_signal(q->loop, 0);
}

template <typename Device>
void OnDeviceInfo(pa_context*, const typename PulseKind<Device>::Info* info, int eol, void* query) {
  auto* q = static_cast<DeviceQuery<Device>*>(query);
  // Called once per device, then once more with eol set: positive at the end of the list, negative
  // on an error. Both finish the wait, and info must not be read then.
  if (eol != 0 || info == nullptr) {
    q->devicesDone = true;
    pa_threaded_mainloop_signal(q->loop, 0);
    return;
  }
  Device d;
  d.id = std::string(kPulsePrefix) + info->name;
  d.name = info->description != nullptr ? info->description : info->name;
  d.backEnd = "pulse";
  PulseKind<Device>::Fill(d, *info);
  q->out->push_back(std::move(d));
}

// The server's sinks or sources (monitors included), in the server's order. kSilent (problem
// set) for a server that is there and stops answering before the list is complete.
template <typename Device>
ServerAnswer AddPulseDevices(std::vector<Device>& out, std::string& problem) {
  PulseConnection conn;
  if (!conn.Connect()) {
    if (!conn.silent()) return ServerAnswer::kNone;
    problem = conn.error();
    return ServerAnswer::kSilent;
  }
  bool expired = false;
  DeviceQuery<Device> q;
  q.loop = conn.loop;
  q.out = &out;
  // Entries already in out belong to the caller; only those from this index on are marked or
  // dropped below.
  const std::size_t first = out.size();
  {
    PulseLock lock(conn);
    const PulseDeadline deadline(conn, kServerAnswerUsec);
    pa_operation* server = pa_context_get_server_info(conn.ctx, &OnServerInfo<Device>, &q);
    // Both requests go out while the lock is held, so neither callback can run before the wait
    // below releases it and no signal is lost.
    pa_operation* devices = PulseKind<Device>::List(conn.ctx, &OnDeviceInfo<Device>, &q);
    // A request that could not be created is null and is not waited for. One signal may answer
    // either request, so both flags are tested again after each wake.
    while ((server != nullptr && !q.serverDone) || (devices != nullptr && !q.devicesDone)) {
      // On a lost connection the outstanding callbacks may not come, so the state is checked
      // before each wait.
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(conn.ctx))) break;
      if (deadline.expired()) {
        expired = true;
        break;
      }
      pa_threaded_mainloop_wait(conn.loop);
    }
    // A late answer must not reach q once this scope is gone.
    if (server != nullptr) pa_operation_cancel(server);
    if (devices != nullptr) pa_operation_cancel(devices);
    if (server != nullptr) pa_operation_unref(server);
    if (devices != nullptr) pa_operation_unref(devices);
  }
  conn.Disconnect();
  if (expired) {
    // Drops a half-received list, so that a silent server adds no devices at all.
    out.resize(first);
    problem = "the sound server stopped answering while its devices were listed";
    return ServerAnswer::kSilent;
  }
  for (std::size_t i = first; i < out.size(); ++i) {
    // Marked only after the wait, because the default's name and the devices come from separate
    // requests. "pulse:testsink" without its six-character prefix is compared with "testsink".
    out[i].isDefault = out[i].id.substr(kPulsePrefix.size()) == q.defaultName;
  }
  return ServerAnswer::kListed;
}

}  // namespace

std::vector<InputDeviceInfo> ListInputDevices(std::string* problem) {
  std::vector<InputDeviceInfo> devices;
  std::string why;
  const ServerAnswer server = AddPulseDevices(devices, why);
  if (server != ServerAnswer::kSilent) {
    std::string missing;
    if (const PortAudioBackEnd* portAudio = PortAudioBackEnds(missing)) {
      // The flag is true only when no server answered, so that PortAudio's default is not marked
      // beside a server's.
      portAudio->addInputs(devices, server == ServerAnswer::kNone, why);
    } else {
      why = "the ALSA and JACK inputs cannot be listed (" + missing + ")";
    }
    // Applies only if nothing has given a reason yet, so a more exact one is kept.
    if (devices.empty() && why.empty() && server == ServerAnswer::kNone)
      why = "no input device: no sound server answers, and ALSA offers none";
  }
  if (problem != nullptr) *problem = why;
  return devices;
}

std::optional<InputDeviceInfo> FindInputDevice(const std::vector<InputDeviceInfo>& devices,
                                               std::string_view text) {
  for (const InputDeviceInfo& d : devices) {
    // Empty text selects by the default mark, any other text by exact id.
    if (text.empty() ? d.isDefault : d.id == text) return d;
  }
  if (text.empty()) return std::nullopt;
  // A second pass, so that an id anywhere in the list wins over a name that comes earlier; of
  // equal names the first is taken.
  for (const InputDeviceInfo& d : devices) {
    if (d.name == text) return d;
  }
  return std::nullopt;
}

std::vector<OutputDeviceInfo> ListOutputDevices(std::string* problem) {
  std::vector<OutputDeviceInfo> devices;
  std::string why;
  const ServerAnswer server = AddPulseDevices(devices, why);
  if (server != ServerAnswer::kSilent) {
    std::string missing;
    if (const PortAudioBackEnd* portAudio = PortAudioBackEnds(missing)) {
      portAudio->addOutputs(devices, server == ServerAnswer::kNone, why);
    } else {
      why = "the ALSA and JACK outputs cannot be listed (" + missing + ")";
    }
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
    // Reached only when no device has the exact id, so a present ALSA device wins: "alsa:system"
    // is then looked up as "jack:system".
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
