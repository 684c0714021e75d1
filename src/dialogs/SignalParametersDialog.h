// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parameters of one test signal (Test signal > Parameters...), one field per option that the
// command line takes for that signal: `--sweep-seconds` and `--lead-in` for the continuous
// sweeps, `--harmonics`, `--duty`, the bursts' `--bursts`, `--cycles`, `--gap` and `--window`,
// the tones and ratio of the pairs and of "tones", the measurement multitone's `--spacing`,
// `--count`, `--from`, `--to`, `--length` and `--level-sets`, and the noises' `--length`,
// `--seed` and `--band` (with the band presets). A field left empty is the signal's default,
// which its placeholder shows. The noises also offer uncorrelated channels, which is the main
// window's "Independent" channel item.
//
// The dialog only edits texts. Whether they are right is for the caller's check (the command
// line's own rules): OK runs it and stays open with the refusal shown while it finds a problem;
// the field the refusal names gets the focus.
#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace tessimar {

// Option texts by the command line's option name without its dashes ("sweep-seconds"); an empty
// text is the signal's default.
using ParameterTexts = std::vector<std::pair<std::string, std::string>>;

// The options the dialog offers for a test signal's short form ("sync-sweep"), in the order of
// its fields; empty for a signal without parameters (multitone, jitter, dim).
std::vector<std::string> SignalParameterOptions(std::string_view signal);

class SignalParametersDialog : public QDialog {
  Q_OBJECT

 public:
  // "" when texts (and the channel choice) are fine, else the refusal to show.
  using Check = std::function<std::string(const ParameterTexts& texts, bool independent)>;

  // Fields for signal (its menu item text as the title's end), filled from texts; independent:
  // the channels are uncorrelated now (shown for the noises only).
  SignalParametersDialog(std::string_view signal, const QString& item, const ParameterTexts& texts,
                         bool independent, Check check, QWidget* parent = nullptr);

  // The texts as the fields hold them, in SignalParameterOptions' order.
  ParameterTexts texts() const;
  bool independent() const;

  // A field by its option name (object name "Parameter_<option>"): a line edit, or the combo box
  // of --window, --level-sets and --spacing; nullptr when the signal has no such field.
  QWidget* Field(std::string_view option) const;

  static const QString kTitle;  // "Signal parameters"

 public slots:
  void accept() override;  // runs the check; closes only when it finds nothing

 private:
  struct FieldWidgets {
    std::string option;
    QLineEdit* edit = nullptr;
    QComboBox* choice = nullptr;  // a fixed list; its items' data are the texts
  };
  std::vector<FieldWidgets> fields_;
  QCheckBox* independent_ = nullptr;
  Check check_;
};

}  // namespace tessimar
