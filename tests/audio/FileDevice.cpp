// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDevice.h"

#include "TestProcess.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tessimar::audio::test {
namespace {
// Empty until InstallFileDevice has made the folder, and again after RemoveFileDevice.
std::string g_folder;
}

void InstallFileDevice() {
  // A writable array, because mkdtemp replaces the X's in place and returns a pointer into it.
  char pattern[] = "/tmp/tessimar-audio-XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  if (dir == nullptr) throw std::runtime_error("mkdtemp failed");
  g_folder = dir;
  const std::string conf = g_folder + "/asound.conf";
  std::ofstream out(conf);
  // ALSA looks the capture name up through getenv, so CaptureTo can redirect a later open without
  // rewriting this file.
  out << "pcm.null { type null }\n"
         "pcm.!default {\n"
         "  type file\n"
         "  slave.pcm \"null\"\n"
         "  file { @func getenv vars [ TESSIMAR_TEST_CAPTURE ] default \"/dev/null\" }\n"
         "  format \"raw\"\n"
         "}\n";
  // Closing flushes the text, so the configuration is written out before ALSA_CONFIG_PATH names
  // it.
  out.close();
  ::setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
  ::setenv("TESSIMAR_TEST_CAPTURE", "/dev/null", 1);
}

void RemoveFileDevice() {
  // Makes a second call, or one without an install, do nothing.
  if (g_folder.empty()) return;
  std::filesystem::remove_all(g_folder);
  g_folder.clear();
}

const std::string& TestFolder() { return g_folder; }

void CaptureTo(const std::string& path) { ::setenv("TESSIMAR_TEST_CAPTURE", path.c_str(), 1); }

std::vector<uint8_t> ReadFile(const std::string& path) { return ReadBytes(path); }

}  // namespace tessimar::audio::test
