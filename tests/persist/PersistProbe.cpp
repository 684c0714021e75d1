// SPDX-License-Identifier: GPL-3.0-or-later
// Helper run by the tests under several file names: loads the integer value named argv[1]
// (default -7), prints it, assigns argv[2] when given, and saves on exit like any variable.
#include <QCoreApplication>

#include <cstdio>

#include "persist/RegistryVariables.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  tessimar::TRegistryInteger v(QString::fromLocal8Bit(argv[1]), -7);
  std::printf("%d\n", v.Value);
  if (argc > 2) v.Value = static_cast<int32_t>(std::atol(argv[2]));
  return 0;
}
