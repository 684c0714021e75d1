// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestHome.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace tessimar::test {

namespace {

std::string g_root;  // holds home/ and runtime/

}  // namespace

void UsePrivateHome() {
  // mkdtemp writes the unique suffix over the X's, so this must be a writable array.
  char pattern[] = "/tmp/tessimar-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  g_root = pattern;
  const std::string home = g_root + "/home";
  const std::string runtime = g_root + "/runtime";
  if (mkdir(home.c_str(), 0700) != 0 || mkdir(runtime.c_str(), 0700) != 0) {
    std::perror("mkdir");
    std::abort();
  }
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // Overwrite is 0 only here, so a platform chosen in the environment wins.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

QString ConfigHome() { return QString::fromStdString(g_root + "/home/.config"); }

void RemovePrivateHome() {
  // QDir takes an empty path as the working directory, so without the first check a call before
  // UsePrivateHome would delete that. The variable keeps the folders whatever its value, even
  // empty.
  if (g_root.empty() || std::getenv("TESSIMAR_KEEP_TEST_HOME") != nullptr) return;
  QDir(QString::fromStdString(g_root)).removeRecursively();
}

}  // namespace tessimar::test
