// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest entry for the main-window tests: the private test environment first (HOME, ALSA
// file device, fixed export date), then one QApplication for the process.
#include "QtTestRun.h"
#include "WindowTestSupport.h"

int main(int argc, char** argv) {
  return tessimar::test::RunTestsInQApplication(argc, argv,
                                                tessimar::test::UseWindowTestEnvironment,
                                                tessimar::test::ClearWindowTestEnvironment);
}
