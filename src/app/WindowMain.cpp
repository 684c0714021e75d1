// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowMain.h"

#include <QApplication>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "app/AppTitle.h"
#include "app/DisplayCheck.h"
#include "app/FormMain.h"
#include "dialogs/AboutBoxForm.h"
#include "dialogs/FormSetPhaseStep.h"
#include "synth/Noise.h"

extern "C" __attribute__((visibility("default"))) int tessimar_run_window(int argc, char** argv) {
  // Qt aborts when its platform finds no display; say so in one line instead.
  const std::string noDisplay = tessimar::app::NoDisplayReason(argc, argv);
  if (!noDisplay.empty()) {
    std::fprintf(stderr, "%s\n", noDisplay.c_str());
    return 1;
  }
  QApplication application(argc, argv);
  tessimar::app::SetApplicationTitle(QStringLiteral("Quillmoor's Tessimar"));

  auto formMain = std::make_unique<tessimar::app::FormMain>();
  // Both dialogs are children of the main window: centred on it, and destroyed with it after
  // the window has saved its settings (their persisted controls store themselves then).
  auto* aboutBoxForm = new tessimar::TAboutBoxForm(formMain.get());
  aboutBoxForm->hide();
  formMain->SetAboutBox(aboutBoxForm);
  tessimar::SeedProgramNoise(
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  auto* formSetPhaseStep = new tessimar::TFormSetPhaseStep(formMain.get());
  formSetPhaseStep->hide();
  formMain->SetPhaseStepDialog(formSetPhaseStep);

  formMain->show();  // runs the window's first-showing steps
  const int status = QApplication::exec();
  formMain.reset();
  return status;
}
