// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound back ends (native PulseAudio, PortAudio over ALSA: SoundOutput and DeviceList) live
// in a module of their own, tessimar-sound.so, which `tessimar play` and `tessimar devices`
// load with dlopen: the other commands start without libpulse, PortAudio and the libraries
// behind them. The window module links the back ends in itself and does not use this.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/DeviceList.h"
#include "audio/PlayRecord.h"
#include "output/OutputDevice.h"

// The one symbol the module exports: a function returning its SoundBackEnds table.
#define TESSIMAR_SOUND_ENTRY "tessimar_sound_back_ends"

namespace tessimar::audio {

// Raised whenever the table or a type it passes changes, so that a program never uses a module
// of another build's layout.
inline constexpr int kSoundInterfaceVersion = 3;

// What the module offers, as audio/DeviceList.h and audio/SoundOutput.h describe them.
struct SoundBackEnds {
  int interfaceVersion = 0;
  std::vector<OutputDeviceInfo> (*listOutputDevices)(std::string* problem) = nullptr;
  std::optional<OutputDeviceInfo> (*findOutputDevice)(const std::vector<OutputDeviceInfo>& devices,
                                                      std::string_view text) = nullptr;
  // A SoundOutput; notify as its own (any thread, never blocks).
  std::unique_ptr<output::OutputDevice> (*makeSoundOutput)(const std::function<void()>& notify) =
      nullptr;
  std::vector<InputDeviceInfo> (*listInputDevices)(std::string* problem) = nullptr;
  std::optional<InputDeviceInfo> (*findInputDevice)(const std::vector<InputDeviceInfo>& devices,
                                                    std::string_view text) = nullptr;
  // A take of audio/PlayRecord.h.
  PlayRecordResult (*playRecord)(const PlayRecordRequest& request) = nullptr;
};
using SoundBackEndsEntry = const SoundBackEnds* (*)();

// The back ends of the program's sound module (module/ProgramModule.h says where it is looked
// for), loaded on the first call. nullptr when it cannot be used, with error set to why in words
// (the places looked at and the loader's reasons, or the other interface version).
const SoundBackEnds* LoadSoundBackEnds(std::string& error);

}  // namespace tessimar::audio
