// SPDX-License-Identifier: GPL-3.0-or-later
// The in-process audio tests all play into the ALSA file device of FileDevice.h.
#include <gtest/gtest.h>

#include "FileDevice.h"

int main(int argc, char** argv) {
  tessimar::audio::test::InstallFileDevice();
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  tessimar::audio::test::RemoveFileDevice();
  return status;
}
