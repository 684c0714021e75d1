// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The body of the GoogleTest mains of the widget tests.

namespace tessimar::test {

// Calls prepare() (the test environment: HOME and the like, before Qt reads any of it), runs
// every test of the process inside one QApplication, then calls finish() once the application
// is gone. Returns RUN_ALL_TESTS()'s result.
int RunTestsInQApplication(int& argc, char** argv, void (*prepare)(), void (*finish)());

}  // namespace tessimar::test
