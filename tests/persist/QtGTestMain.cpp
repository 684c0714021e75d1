// GoogleTest entry for the widget tests: a private HOME first, then one QApplication for the
// whole process.
#include <QApplication>

#include <gtest/gtest.h>

#include "TestHome.h"

int main(int argc, char** argv) {
  tessimar::test::UsePrivateHome();
  int rc = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    rc = RUN_ALL_TESTS();
  }
  tessimar::test::RemovePrivateHome();
  return rc;
}
