// SPDX-License-Identifier: GPL-3.0-or-later
// The PortAudio back end of the sound module: tessimar-portaudio.so, loaded on the first call
// (from the owner's thread: a device list or an ALSA or JACK open, never an audio callback).
#include "audio/PortAudioBackEnd.h"
#include "module/ProgramModule.h"

namespace tessimar::audio {
namespace {

struct Loaded {
  const PortAudioBackEnd* backEnd = nullptr;
  std::string error;
};

Loaded Load() {
  Loaded loaded;
  const module::ModuleEntry entry =
      module::LoadProgramModule(TESSIMAR_PORTAUDIO_MODULE, TESSIMAR_PORTAUDIO_ENTRY);
  if (entry.address == nullptr) {
    loaded.error = entry.error;
    return loaded;
  }
  const PortAudioBackEnd* table = reinterpret_cast<PortAudioBackEndEntry>(entry.address)();
  if (table == nullptr || table->interfaceVersion != kPortAudioInterfaceVersion) {
    loaded.error = std::string(TESSIMAR_PORTAUDIO_MODULE) + " is of another build (interface " +
                   std::to_string(table != nullptr ? table->interfaceVersion : 0) + ", want " +
                   std::to_string(kPortAudioInterfaceVersion) + ")";
    return loaded;
  }
  loaded.backEnd = table;
  return loaded;
}

}  // namespace

const PortAudioBackEnd* PortAudioBackEnds(std::string& error) {
  static const Loaded loaded = Load();
  error = loaded.error;
  return loaded.backEnd;
}

}  // namespace tessimar::audio
