// GoogleTest entry for the main-window tests: the private test environment first (HOME, ALSA
// file device, fixed export date), then one QApplication for the process.
#include <QApplication>

#include <gtest/gtest.h>

#include "WindowTestSupport.h"

int main(int argc, char** argv) {
  tessimar::test::UseWindowTestEnvironment();
  int rc = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    rc = RUN_ALL_TESTS();
  }
  tessimar::test::ClearWindowTestEnvironment();
  return rc;
}
