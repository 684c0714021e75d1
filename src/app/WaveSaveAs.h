// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File > Save As Wave: the save dialog (it remembers the name chosen last while the program runs)
// and the export of one pass of the present signal into the chosen file. The export works on a
// generator state of its own, copied from the window's and started as a start of output starts
// it (the same start plan, StartPlan.h), so a running output is never touched and the file holds
// what Start would play: what `tessimar export` of the same selection writes. A plan that takes
// more than about a second shows a progress dialog with Cancel; a cancelled or failed export
// leaves no file behind and an existing file as it was. Failures are shown with their reason.
#include <QString>

#include <cstdint>

#include "synth/StartPlan.h"

class QWidget;

namespace tessimar {
struct Generator;
class ManualTuning;
}  // namespace tessimar

namespace tessimar::app {

class WaveSaveAs {
 public:
  explicit WaveSaveAs(QWidget* parent) : parent_(parent) {}

  // The start's plan of one pass (Plan, StartPurpose::kOnePass) of g's selection with the
  // frequencies of inputs (the fields as a start reads them): a refusal (frequencies a start
  // refuses, a steady tone, which has no pass) shows its warning and nothing else happens.
  // Otherwise shows the dialog and, unless the user cancels, writes one pass of the signal of
  // `g` with those frequencies, the plan the window holds (stepCount and stepMillis of the last
  // start) and the start phases. Returns true when a file was written.
  bool Run(const Generator& g, const StartInputs& inputs, ManualTuning* manual);

  // Whether the file gets the signal's description: the cue points and loop of the pass
  // (wavfile/SignalCues.h) and, where a command line makes the same samples, that command.
  void SetDescribe(bool on) { describe_ = on; }
  bool describe() const { return describe_; }

  // The name the dialog offers next: "Untitled.wav" until a name has been chosen.
  QString FileName() const { return fileName_; }

  // An export expected to take longer than this shows the progress dialog (1000 ms; tests set
  // 0 to see it at once).
  void SetProgressAfterMillis(int millis) { progressAfterMillis_ = millis; }

  static const QString kTitle;   // "Save sweep as Wave file"
  static const QString kFilter;  // "Wave files (*.wav)"

 private:
  QWidget* parent_ = nullptr;
  QString fileName_ = QStringLiteral("Untitled.wav");
  int progressAfterMillis_ = 1000;
  bool describe_ = false;
};

}  // namespace tessimar::app
