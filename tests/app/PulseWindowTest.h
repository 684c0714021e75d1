// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A window test with a PulseAudio server of its own (tests/audio/SoundServer.h: the null sink
// testsink with the default options unless the test asks for the tuned ones, ALSA reaching it
// through the pulse plugin), started before the window
// opens any device and stopped after the window is gone. The test's executable builds
// tests/audio/SoundServer.cpp beside it.
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "SoundServer.h"
#include "WindowTestSupport.h"

namespace tessimar::test {

class PulseWindowTest : public WindowTest {
 protected:
  explicit PulseWindowTest(audio::test::ServerKind kind = audio::test::ServerKind::kPulseDefault)
      : kind_(kind) {}

  void SetUp() override {
    WindowTest::SetUp();
    // The server's environment (PULSE_SERVER, XDG_RUNTIME_DIR, ALSA_CONFIG_PATH) is this
    // process's from here on; the window keeps its own HOME (its settings folder lives there).
    const std::string home = std::getenv("HOME");
    server_ =
        std::make_unique<audio::test::SoundServer>(kind_, audio::test::AlsaRoute::kPulsePlugin);
    ::setenv("HOME", home.c_str(), 1);
    ASSERT_TRUE(server_->ok()) << server_->problem();
  }
  void TearDown() override {
    WindowTest::TearDown();  // the window (and its devices) go before the server
    server_.reset();
  }

  const audio::test::ServerKind kind_;
  std::unique_ptr<audio::test::SoundServer> server_;
};

}  // namespace tessimar::test
