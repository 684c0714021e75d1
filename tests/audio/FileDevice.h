// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ALSA file device for in-process tests: a private ALSA configuration whose default PCM
// writes raw frames to the file named by TESSIMAR_TEST_CAPTURE (default /dev/null) through
// the null PCM, which consumes at once. Installed by the test program's main before any
// sound-system call.
#include <cstdint>
#include <string>
#include <vector>

namespace tessimar::audio::test {

// Writes the configuration into a fresh temporary folder and points ALSA_CONFIG_PATH at it.
void InstallFileDevice();
// Removes that folder and everything captured in it.
void RemoveFileDevice();
// The folder InstallFileDevice made (for capture files).
const std::string& TestFolder();
// Where the next open writes; the file is rewritten at every open.
void CaptureTo(const std::string& path);
std::vector<uint8_t> ReadFile(const std::string& path);

}  // namespace tessimar::audio::test
