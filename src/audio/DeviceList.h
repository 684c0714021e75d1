// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The output devices this program can play on, as `tessimar devices` and the window's Output
// Device menu show them: the sinks of a PulseAudio-protocol server (PulseAudio, or PipeWire's
// pulse server) played natively, then the PortAudio outputs: ALSA's, and a JACK server's
// through PortAudio's JACK host API. An id is what SoundOutput::Open and `--device` take:
// "pulse:SINK", "alsa:NAME" or "jack:NAME"; the empty id is the default output.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessimar::audio {

inline constexpr std::string_view kPulsePrefix = "pulse:";
inline constexpr std::string_view kAlsaPrefix = "alsa:";
inline constexpr std::string_view kJackPrefix = "jack:";

struct OutputDeviceInfo {
  std::string id;       // "pulse:alsa_output.pci-0000_00_1f.3.analog-stereo", "alsa:default"
  std::string name;     // what the desktop's sound settings show ("Built-in Audio Analog Stereo")
  std::string backEnd;  // "pulse" (libpulse), "alsa" or "jack" (PortAudio)
  double latencySeconds = 0.0;  // the device's own default latency
  int32_t sampleRate = 0;       // Hz the device plays at only (a JACK server's); 0: any
  bool isDefault = false;       // what the empty id opens
};

// Every output device, default-marked: a server's default sink when a server answers, else
// PortAudio's default output. Library noise on standard error is kept off the terminal.
// Bounded: a sound server that takes the connection and does not answer is given up on after
// kServerAnswerUsec (PulseConnection.h), and then the PortAudio outputs are not looked at
// either (their probing would wait on the same server for ever). problem, when given, is set
// to why the list is incomplete or empty in the user's words ("the sound server at ... is not
// answering", "no output device: no sound server answers, and ALSA offers none"), or
// cleared (also for an empty list from a server that answers with no sink).
std::vector<OutputDeviceInfo> ListOutputDevices(std::string* problem = nullptr);

// The device whose id or name is text (ids first, then names; case-sensitive); nullopt when
// none is. The empty text is the default device. "alsa:NAME" also finds "jack:NAME", the id a
// JACK device had before JACK's were told apart (and settings may still hold).
std::optional<OutputDeviceInfo> FindOutputDevice(const std::vector<OutputDeviceInfo>& devices,
                                                 std::string_view text);

// An input this program can record from, as `tessimar devices` lists it after the outputs and
// SoundInput::Open and `--input` take it: "pulse:SOURCE" (a source of the PulseAudio-protocol
// server, the monitor of each sink among them), "alsa:NAME" or "jack:NAME" (PortAudio's).
struct InputDeviceInfo {
  std::string id;          // "pulse:testsink.monitor", "alsa:default"
  std::string name;        // the server's description ("Monitor of Null Output")
  std::string backEnd;     // "pulse", "alsa" or "jack"
  bool isMonitor = false;  // records what a sink plays (a loopback inside the server)
  bool isDefault = false;  // what the empty id opens
};

// Every input, default-marked as ListOutputDevices marks outputs (the server's default source,
// else PortAudio's default input), bounded in the same way; problem as there ("no input
// device: no sound server answers, and ALSA offers none").
std::vector<InputDeviceInfo> ListInputDevices(std::string* problem = nullptr);

// The input whose id or name is text (ids first, then names); the empty text is the default.
std::optional<InputDeviceInfo> FindInputDevice(const std::vector<InputDeviceInfo>& devices,
                                               std::string_view text);

}  // namespace tessimar::audio
