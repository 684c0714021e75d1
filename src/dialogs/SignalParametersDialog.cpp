// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SignalParametersDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace tessimar {
namespace {

// One field: the option it stands for, its label, and what an empty field means (the
// placeholder); a fixed list instead of an edit where the command line takes a few words only.
struct FieldLayout {
  // The option's name without its leading dashes. It is also the key that pairs a field with its
  // text in ParameterTexts, and accept() finds the field to focus by it.
  const char* option;
  const char* label;
  // Only shown as a hint in an empty edit. texts() returns the empty text, not this value, so the
  // default is applied by whoever reads the texts.
  const char* placeholder;
  std::vector<std::pair<const char*, const char*>> choices = {};  // item text, option text
  bool editableChoice = false;  // a list to pick from that also takes other words (--spacing)
};

// One signal's row in the table: its name, its fields in the order they are shown, and whether the
// checkbox for uncorrelated channels appears.
struct SignalFields {
  const char* signal;
  std::vector<FieldLayout> fields;
  bool channels = false;  // uncorrelated channels offered
};

const FieldLayout kLength{"length",
                          "Block length (frames, a power of two):", "65536 at 44.1/48 kHz"};
const FieldLayout kSeed{"seed", "Seed of the phases (whole number):", "0"};

// The intermodulation pairs: their two tones and amplitude ratio, with each pair's own defaults.
FieldLayout PairTones(const char* tones) {
  // The argument is only the placeholder; option and label are the same for each of the pairs.
  return FieldLayout{"tones", "Tones F1,F2 (whole Hz, low first):", tones};
}
FieldLayout PairRatio(const char* ratio) {
  return FieldLayout{"ratio", "Amplitude ratio, low to high (0.001 to 1000):", ratio};
}

// The single table behind both the dialog and SignalParameterOptions: a field added here appears
// in both. The order of a signal's fields is the order of the rows and of the texts returned.
// Being a function's static, it is built on the first call and lives on, so pointers into it stay
// valid.
const std::vector<SignalFields>& Signals() {
  static const std::vector<SignalFields> signalFields = {
      {"sync-sweep",
       {{"sweep-seconds", "Sweep length (0.1 to 3600 s):", "10"},
        {"lead-in", "Silent lead-in (0 to 3600 s):", "0"}}},
      {"linear-sweep",
       {{"sweep-seconds", "Sweep length (0.1 to 3600 s):", "10"},
        {"lead-in", "Silent lead-in (0 to 3600 s):", "0"}}},
      {"harmonics",
       {{"harmonics", "Added harmonics (N:dBc or N:dBc@degrees, or none):", "2:-60,3:-70"}}},
      {"pulse", {{"duty", "Duty cycle (1 to 99 %):", "50"}}},
      {"bursts",
       {{"bursts", "Burst frequencies (Hz, 1 to 8, in order):", "20,25,31.5,40,50,63"},
        {"cycles", "Cycles per burst (0.5 to 100, in halves):", "6.5"},
        {"gap", "Silence after each burst (0 to 5 s):", "1"},
        {"window", "Window:", "", {{"Hann", ""}, {"Rectangular", "rect"}}}}},
      {"smpte", {PairTones("60,7000"), PairRatio("4")}},
      {"din", {PairTones("250,8000"), PairRatio("4")}},
      {"ccif", {PairTones("19000,20000"), PairRatio("1")}},
      {"tones",
       {{"tones", "Two or three tones (whole Hz, increasing):", "1000,1500,2000"},
        {"ratio", "Relative amplitudes, one per tone (0.001 to 1000):", "equal"}}},
      {"measurement-multitone",
       {{"spacing",
         "Spacing:",
         "third-octave",
         {{"third-octave", "third-octave"},
          {"octave", "octave"},
          {"decade:10", "decade:10"},
          {"linear", "linear"}},
         true},
        {"count", "Tones of a linear spacing (1 to 200):", "31"},
        {"from", "From (Hz):", "20"},
        {"to", "To (Hz):", "20000"},
        {"length", "Block length (frames, a power of two):", "65536 at 44.1/48 kHz"},
        {"level-sets",
         "The level sets:",
         "",
         {{"the sum's peak", ""}, {"each tone's peak", "tone"}, {"the sum's RMS", "rms"}}}}},
      {"periodic-white", {kLength, kSeed}, true},
      {"periodic-pink", {kLength, kSeed}, true},
      {"band-pink", {{"band", "Band (LO-HI in Hz):", "20-20000"}, kLength, kSeed}, true},
  };
  return signalFields;
}

// Returns a pointer into the static table, or nullptr for a signal that has no entry, which both
// callers handle.
const SignalFields* FindSignal(std::string_view signal) {
  for (const SignalFields& s : Signals()) {
    if (signal == s.signal) return &s;
  }
  return nullptr;
}

// The band presets, as the band field takes them.
constexpr std::array<std::pair<const char*, const char*>, 3> kBandPresets = {{
    {"Full range, 20 Hz - 20 kHz", "20-20000"},
    {"Speaker, 500 Hz - 2 kHz", "500-2000"},
    {"Subwoofer, 20 - 80 Hz", "20-80"},
}};

// Gives test code and the focus lookup's widgets predictable names: option "duty" becomes
// "Parameter_duty".
QString ObjectName(std::string_view option) {
  return QStringLiteral("Parameter_") + QString::fromUtf8(option.data(), qsizetype(option.size()));
}

}  // namespace

const QString SignalParametersDialog::kTitle = QStringLiteral("Signal parameters");

// Lists the options in table order, and nothing for a signal without an entry. The channel
// checkbox is not among them, since it is no field of the table.
std::vector<std::string> SignalParameterOptions(std::string_view signal) {
  std::vector<std::string> options;
  if (const SignalFields* s = FindSignal(signal)) {
    for (const FieldLayout& f : s->fields) options.emplace_back(f.option);
  }
  return options;
}

// Builds one row per table field and fills it from texts. The check is kept for accept(), which
// runs it on every attempt to close with OK.
SignalParametersDialog::SignalParametersDialog(std::string_view signal, const QString& item,
                                               const ParameterTexts& texts, bool independent,
                                               Check check, QWidget* parent)
    : QDialog(parent), check_(std::move(check)) {
  setObjectName(QStringLiteral("SignalParametersDialog"));
  setWindowTitle(kTitle + QStringLiteral(" - ") + item);
  auto* outer = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  outer->addLayout(form);
  // The first entry with the option's name wins; an option not given yields an empty text, which
  // leaves its edit showing the placeholder. It holds texts by reference and is used only within
  // the constructor.
  const auto given = [&texts](const char* option) {
    for (const auto& [name, text] : texts) {
      if (name == option) return QString::fromStdString(text);
    }
    return QString();
  };
  const SignalFields* chosen = FindSignal(signal);
  // A signal without an entry still gets a working dialog, with this line in place of the fields.
  if (chosen == nullptr) {
    form->addRow(new QLabel(QStringLiteral("This signal has no parameters."), this));
  }
  // The conditional yields a copy of the vector, which lives as long as the loop. The option
  // pointers kept past it point to string literals, so they outlast that copy.
  for (const FieldLayout& f : chosen != nullptr ? chosen->fields : std::vector<FieldLayout>{}) {
    FieldWidgets w{f.option};
    QWidget* field = nullptr;
    // Free text goes into an edit, either a plain one or the one inside an editable list. Only a
    // list with fixed words takes the other branch, where edit stays unset and texts() reads the
    // item's data.
    if (f.choices.empty() || f.editableChoice) {
      if (f.editableChoice) {
        w.choice = new QComboBox(this);
        w.choice->setEditable(true);
        for (const auto& [itemText, word] : f.choices)
          w.choice->addItem(QString::fromLatin1(itemText));
        // Using the list's own line edit lets texts() read a picked word and a typed one, such as
        // "decade:5", in the same way.
        w.edit = w.choice->lineEdit();
        // Adding items selects the first one by itself. Clearing that lets the placeholder show,
        // and it must happen before setText below because a change of index rewrites the edit's
        // text.
        w.choice->setCurrentIndex(-1);
        field = w.choice;
      } else {
        w.edit = new QLineEdit(this);
        field = w.edit;
      }
      w.edit->setPlaceholderText(QString::fromLatin1(f.placeholder));
      w.edit->setText(given(f.option));
    } else {
      w.choice = new QComboBox(this);
      for (const auto& [itemText, word] : f.choices) {
        w.choice->addItem(QString::fromLatin1(itemText), QString::fromLatin1(word));
      }
      // Looks up the option word, not the text shown: "rect" selects "Rectangular" at index 1. A
      // word that is not in the list gives -1 and falls back to the first item.
      const int index = w.choice->findData(given(f.option));
      w.choice->setCurrentIndex(index >= 0 ? index : 0);
      field = w.choice;
    }
    field->setObjectName(ObjectName(f.option));
    auto* label = new QLabel(QString::fromLatin1(f.label), this);
    label->setObjectName(ObjectName(f.option) + QStringLiteral("_Label"));
    label->setBuddy(field);
    form->addRow(label, field);
    if (std::string_view(f.option) == "band") {
      // Presets fill the band field; the field keeps whatever the user types after.
      auto* presets = new QComboBox(this);
      presets->setObjectName(QStringLiteral("Parameter_band_Presets"));
      presets->addItem(QStringLiteral("Choose a preset..."));
      for (const auto& [itemText, band] : kBandPresets) {
        presets->addItem(QString::fromLatin1(itemText), QString::fromLatin1(band));
      }
      // The lambda outlives this pass of the loop, so it captures the widget pointer and not w,
      // which is local to the pass.
      QLineEdit* edit = w.edit;
      // The activated signal comes only from a user's choice, so resetting the index inside the
      // handler does not call it again. Index 0 is the prompt and changes nothing; index 2 writes
      // "500-2000". Going back to the prompt keeps the list from naming a preset that later typing
      // has replaced.
      connect(presets, &QComboBox::activated, this, [presets, edit](int index) {
        if (index > 0) edit->setText(presets->itemData(index).toString());
        presets->setCurrentIndex(0);
      });
      auto* presetLabel = new QLabel(QStringLiteral("Band presets:"), this);
      presetLabel->setObjectName(QStringLiteral("Parameter_band_PresetsLabel"));
      form->addRow(presetLabel, presets);
    }
    // Only table fields are recorded. The preset list is left out, as its choice already ends up
    // in the band edit.
    fields_.push_back(w);
  }
  // The checkbox exists only for signals that offer uncorrelated channels; elsewhere the
  // independent argument has no effect and independent() returns false.
  if (chosen != nullptr && chosen->channels) {
    independent_ = new QCheckBox(
        QStringLiteral("Uncorrelated channels (the channel choice \"Independent\")"), this);
    independent_->setObjectName(QStringLiteral("Parameter_independent"));
    independent_->setChecked(independent);
    form->addRow(independent_);
  }
  auto* note = new QLabel(QStringLiteral("An empty field is the signal's default."), this);
  note->setObjectName(QStringLiteral("ParametersNote"));
  outer->addWidget(note);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("ParametersButtons"));
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ButtonOK"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ButtonCancel"));
  // Goes to this class's accept(), so OK closes the dialog only once the check has passed.
  connect(buttons, &QDialogButtonBox::accepted, this, &SignalParametersDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &SignalParametersDialog::reject);
  outer->addWidget(buttons);
}

// Returns an entry for each field, empty ones included, in table order. Edits are trimmed, so " 50
// " gives "50"; a fixed list gives its option word, "rect" and not "Rectangular".
ParameterTexts SignalParametersDialog::texts() const {
  ParameterTexts out;
  for (const FieldWidgets& w : fields_) {
    const QString text =
        w.edit != nullptr ? w.edit->text().trimmed() : w.choice->currentData().toString();
    out.emplace_back(w.option, text.toStdString());
  }
  return out;
}

bool SignalParametersDialog::independent() const {
  return independent_ != nullptr && independent_->isChecked();
}

QWidget* SignalParametersDialog::Field(std::string_view option) const {
  for (const FieldWidgets& w : fields_) {
    // The list is tried first because an editable one sets both pointers, and the list is the
    // widget that was given the object name and the label. An option without a field gives
    // nullptr.
    if (w.option == option) return w.choice != nullptr ? static_cast<QWidget*>(w.choice) : w.edit;
  }
  return nullptr;
}

// Closes only if the check returns an empty text; without a check, any input is accepted. After a
// refusal the dialog stays open with the entries as typed, ready to be corrected.
void SignalParametersDialog::accept() {
  const std::string problem = check_ ? check_(texts(), independent()) : std::string();
  if (problem.empty()) {
    QDialog::accept();
    return;
  }
  QMessageBox box(QMessageBox::Warning, kTitle, QString::fromStdString(problem), QMessageBox::Ok,
                  this);
  box.setObjectName(QStringLiteral("SignalParametersRefusal"));
  box.exec();
  // The refusal starts with the option it is about ("--duty: ..."): that field gets the focus.
  if (problem.rfind("--", 0) == 0) {
    // The set ": " stops at the first colon or space. In "--duty: too high" that is index 6, so 6
    // - 2 = 4 characters from index 2 give "duty". With neither present the count is huge, and
    // substr takes the rest of the text.
    const std::string option = problem.substr(2, problem.find_first_of(": ") - 2);
    // An option that has no field in this dialog leaves the focus where it was.
    if (QWidget* field = Field(option)) field->setFocus();
  }
}

}  // namespace tessimar
