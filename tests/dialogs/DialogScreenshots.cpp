// SPDX-License-Identifier: GPL-3.0-or-later
// Writes pictures of the dialogs (client areas, as the offscreen platform renders them):
//   tessimar <folder>   (the dialog_screenshots target, named like the program)  ->
//   <folder>/phase-step-dialog.png, <folder>/about-box.png,
//   <folder>/signal-parameters-dialog.png (band-limited pink noise, speaker band)
// The program runs with a private HOME, so the phase-step dialog shows the first-run values.
#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>

#include "Resources.h"
#include "TestHome.h"
#include "dialogs/AboutBoxForm.h"
#include "dialogs/FormSetPhaseStep.h"
#include "dialogs/SignalParametersDialog.h"
#include "persist/RegistryVariables.h"

namespace {

bool Shoot(const QDir& dir) {
  QApplication::setWindowIcon(tessimar::resources::ProgramIcon());
  tessimar::RegistryCompanyName = QStringLiteral("Quillmoor-Screenshot");
  bool ok = true;
  {
    tessimar::TFormSetPhaseStep dialog;
    dialog.show();
    ok = dialog.grab().save(dir.filePath(QStringLiteral("phase-step-dialog.png"))) && ok;
    dialog.hide();
  }
  {
    tessimar::TAboutBoxForm about;
    about.show();
    ok = about.grab().save(dir.filePath(QStringLiteral("about-box.png"))) && ok;
    about.hide();
  }
  {
    tessimar::SignalParametersDialog dialog(
        "band-pink", QStringLiteral("Band-limited pink noise (20 Hz .. 20 kHz)"),
        {{"band", "500-2000"}, {"length", ""}, {"seed", "7"}}, false, {});
    dialog.show();
    ok = dialog.grab().save(dir.filePath(QStringLiteral("signal-parameters-dialog.png"))) && ok;
    dialog.hide();
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]).startsWith(QLatin1Char('/'))
                     ? QString::fromLocal8Bit(argv[1])
                     : QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1])));
  tessimar::test::UsePrivateHome();
  bool ok = false;
  {
    QApplication app(argc, argv);
    ok = Shoot(dir);
  }
  tessimar::test::RemovePrivateHome();
  if (!ok) std::fprintf(stderr, "cannot write the pictures into %s\n", argv[1]);
  return ok ? 0 : 1;
}
