// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest entry for the widget tests: a private HOME first, then one QApplication for the
// whole process.
#include "QtTestRun.h"
#include "TestHome.h"

int main(int argc, char** argv) {
  return tessimar::test::RunTestsInQApplication(argc, argv, tessimar::test::UsePrivateHome,
                                                tessimar::test::RemovePrivateHome);
}
