// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtTestRun.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace tessimar::test {

int RunTestsInQApplication(int& argc, char** argv, void (*prepare)(), void (*finish)()) {
  prepare();
  int rc = 0;
  {
    // QApplication keeps a reference to argc and strips Qt's own options here, so GoogleTest then
    // parses only what is left.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    rc = RUN_ALL_TESTS();
  }
  finish();
  return rc;
}

}  // namespace tessimar::test
