// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/SoundModule.h"

#include "module/ProgramModule.h"

namespace tessimar::audio {
namespace {

// Loads the sound module and hands out its table of back ends, or the reason there is none. Load
// fills in either backEnds or error. LoadSoundBackEnds keeps that first result for the life of the
// process, so a failed load is not tried again.
struct Loaded {
  const SoundBackEnds* backEnds = nullptr;
  std::string error;
};

Loaded Load() {
  Loaded loaded;
  const module::ModuleEntry entry =
      module::LoadProgramModule(TESSIMAR_SOUND_MODULE, TESSIMAR_SOUND_ENTRY);
  if (entry.address == nullptr) {
    loaded.error = entry.error;
    return loaded;
  }
  const SoundBackEnds* table = reinterpret_cast<SoundBackEndsEntry>(entry.address)();
  // The version is checked before any function pointer is used, because another layout would put
  // them elsewhere. A null table is reported as interface 0.
  if (table == nullptr || table->interfaceVersion != kSoundInterfaceVersion) {
    loaded.error = std::string(TESSIMAR_SOUND_MODULE) + " is of another build (interface " +
                   std::to_string(table != nullptr ? table->interfaceVersion : 0) + ", want " +
                   std::to_string(kSoundInterfaceVersion) + ")";
    return loaded;
  }
  loaded.backEnds = table;
  return loaded;
}

}  // namespace

const SoundBackEnds* LoadSoundBackEnds(std::string& error) {
  static const Loaded loaded = Load();
  error = loaded.error;
  return loaded.backEnds;
}

}  // namespace tessimar::audio
