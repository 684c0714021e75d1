// SPDX-License-Identifier: GPL-3.0-or-later
// The entry of the sound module (tessimar-sound.so): the table of audio/SoundModule.h over the
// back ends linked into it.
#include "audio/DeviceList.h"
#include "audio/PlayRecord.h"
#include "audio/SoundModule.h"
#include "audio/SoundOutput.h"

namespace {

// Gives the program one exported function, through which it reaches the back ends as plain
// function pointers. MakeSoundOutput wraps the constructor, which has no address to put in the
// table.
std::unique_ptr<tessimar::output::OutputDevice> MakeSoundOutput(
    const std::function<void()>& notify) {
  return std::make_unique<tessimar::audio::SoundOutput>(notify);
}

}  // namespace

// C linkage keeps the symbol unmangled, so it must stay spelled as in TESSIMAR_SOUND_ENTRY.
extern "C" __attribute__((visibility("default"))) const tessimar::audio::SoundBackEnds*
tessimar_sound_back_ends() {
  // The values go in by position and must follow the member order of SoundBackEnds. Being static,
  // the table outlives the call that returns its address.
  static const tessimar::audio::SoundBackEnds table{tessimar::audio::kSoundInterfaceVersion,
                                                    &tessimar::audio::ListOutputDevices,
                                                    &tessimar::audio::FindOutputDevice,
                                                    &MakeSoundOutput,
                                                    &tessimar::audio::ListInputDevices,
                                                    &tessimar::audio::FindInputDevice,
                                                    &tessimar::audio::PlayRecord};
  return &table;
}
