// The in-process audio tests all play into the ALSA file device of FileDevice.h.
#include <gtest/gtest.h>

#include "FileDevice.h"

int main(int argc, char** argv) {
  tessimar::audio::test::InstallFileDevice();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
