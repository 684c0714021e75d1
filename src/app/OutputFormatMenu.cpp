// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/OutputFormatMenu.h"

#include <QAction>
#include <QActionGroup>

#include <optional>
#include <string_view>

#include "app/SettingsStore.h"
#include "synth/DecimalText.h"

namespace tessimar::app {
namespace {

// Keeps one SignalFormat, format_, and four exclusive groups of items that show it. A format
// arrives from a caller (SetFormat), from stored text (Load) or from a click (ItemTriggered), and
// passes Possible before ShowFormat checks the items. A click that alters format_ is what emits
// changed. Store writes the four parts as text, which StoredFormat reads back.
QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// TPDF dither is possible only where FormatProblem allows it: 16-bit output, precise oscillator.
bool DitherPossible(const SignalFormat& f) {
  // Tries f with TPDF set whatever dither it has now, so a format with no dither also learns
  // whether it could have one.
  SignalFormat dithered = f;
  dithered.dither = DitherKind::kTpdf;
  return FormatProblem(dithered).empty();
}

// f with a dither it cannot have turned off.
SignalFormat Possible(SignalFormat f) {
  if (!DitherPossible(f)) f.dither = DitherKind::kNone;
  return f;
}

}  // namespace

// Items stay in the order of the calls: the constructor and ShowFormat pick some by index, so a
// new item belongs after the present ones.
template <typename T>
void OutputFormatMenu::AddItem(Group<T>& group, const QString& text, const QString& name, T value) {
  QAction* item = addAction(text);
  item->setObjectName(name);
  item->setCheckable(true);
  group.actions->addAction(item);
  group.items.emplace_back(item, value);
}

OutputFormatMenu::OutputFormatMenu(QWidget* parent)
    : QMenu(QStringLiteral("Output &Format"), parent) {
  setObjectName(QStringLiteral("OptionsOutputFormat"));
  // The groups must exist before the first AddItem, which uses group.actions. All four share one
  // slot, since a click in one group can also change the dither.
  for (QActionGroup** group :
       {&rates_.actions, &encodings_.actions, &oscillators_.actions, &dithers_.actions}) {
    *group = new QActionGroup(this);
    (*group)->setExclusive(true);
    // Only the user's choice is a change; SetFormat and Load check quietly.
    connect(*group, &QActionGroup::triggered, this, &OutputFormatMenu::ItemTriggered);
  }
  addSection(QStringLiteral("Sample rate"));
  for (const int32_t rate : kSampleRates) {
    AddItem(rates_, QStringLiteral("%1 Hz").arg(rate),
            QStringLiteral("OutputFormatRate%1").arg(rate), rate);
  }
  addSection(QStringLiteral("Sample format"));
  for (const auto& [text, encoding] :
       {std::pair{"16-bit", SampleEncoding::kS16}, std::pair{"24-bit", SampleEncoding::kS24},
        std::pair{"32-bit float", SampleEncoding::kF32}}) {
    AddItem(encodings_, QString::fromLatin1(text),
            QStringLiteral("OutputFormat_") + ToQString(EncodingName(encoding)), encoding);
  }
  addSection(QStringLiteral("Oscillator"));
  AddItem(oscillators_, QStringLiteral("Table"), QStringLiteral("OutputFormat_table"),
          OscillatorKind::kTable);
  AddItem(oscillators_, QStringLiteral("Precise"), QStringLiteral("OutputFormat_precise"),
          OscillatorKind::kPrecise);
  oscillators_.items[0].first->setToolTip(
      QStringLiteral("The tone table; with 44100 Hz 16-bit, the default format"));
  oscillators_.items[1].first->setToolTip(
      QStringLiteral("Every sample computed from an exact phase; band-limited square"));
  addSection(QStringLiteral("Dither"));
  AddItem(dithers_, QStringLiteral("None"), QStringLiteral("OutputFormatDither_none"),
          DitherKind::kNone);
  AddItem(dithers_, QStringLiteral("TPDF"), QStringLiteral("OutputFormatDither_tpdf"),
          DitherKind::kTpdf);
  dithers_.items[1].first->setToolTip(
      QStringLiteral("Triangular dither of 1 LSB: 16-bit output of the precise oscillator only"));
  setToolTipsVisible(true);
  // Checks the items of the default-constructed format_, so the menu agrees with format() before
  // any Load.
  ShowFormat();
}

void OutputFormatMenu::SetFormat(const SignalFormat& f) {
  format_ = Possible(f);
  ShowFormat();
}

void OutputFormatMenu::ShowFormat() {
  const auto check = [](const auto& group, const auto value) {
    // setChecked makes an action emit toggled, not triggered, so ItemTriggered does not run from
    // here. A value that no item holds leaves its group with nothing checked.
    for (const auto& [item, itemValue] : group.items) item->setChecked(itemValue == value);
  };
  check(rates_, format_.sampleRate);
  check(encodings_, format_.encoding);
  check(oscillators_, format_.oscillator);
  check(dithers_, format_.dither);
  dithers_.items[1].first->setEnabled(DitherPossible(format_));
}

void OutputFormatMenu::ItemTriggered() {
  SignalFormat chosen;
  // The clicked item is already checked when triggered arrives, so reading the checks gives the
  // new choice. A group with nothing checked leaves the default in value.
  const auto read = [](const auto& group, auto& value) {
    for (const auto& [item, itemValue] : group.items) {
      if (item->isChecked()) value = itemValue;
    }
  };
  read(rates_, chosen.sampleRate);
  read(encodings_, chosen.encoding);
  read(oscillators_, chosen.oscillator);
  read(dithers_, chosen.dither);
  // With 16-bit, Precise and TPDF checked, a click on 24-bit reads as 24-bit with TPDF; Possible
  // makes the dither None, and ShowFormat then moves the check and disables TPDF.
  chosen = Possible(chosen);
  // Compared before format_ is overwritten: clicking the item already checked gives an equal
  // format and no signal.
  const bool differs = !(chosen == format_);
  format_ = chosen;
  ShowFormat();
  if (differs) emit changed(format_);
}

SignalFormat OutputFormatMenu::StoredFormat(const SettingsStore& store) {
  SignalFormat f;
  const std::string rate = Utf8(store.ReadText(RateKey()));
  // Text such as "abc" fails the first test and an integer that is no supported rate the second;
  // both leave the default rate.
  if (const DecimalInt32 n = ParseDecimalInt32(rate);
      n.kind == DecimalInt32::Kind::kInteger && IsSupportedRate(n.value)) {
    f.sampleRate = n.value;
  }
  if (const std::optional<SampleEncoding> e =
          EncodingFromName(Utf8(store.ReadText(EncodingKey())))) {
    f.encoding = *e;
  }
  if (const std::optional<OscillatorKind> o =
          OscillatorFromName(Utf8(store.ReadText(OscillatorKey())))) {
    f.oscillator = *o;
  }
  if (const std::optional<DitherKind> d = DitherFromName(Utf8(store.ReadText(DitherKey())))) {
    f.dither = *d;
  }
  // Parts valid one by one may not fit together: "f32" stored beside "tpdf" comes back with no
  // dither.
  return Possible(f);
}

void OutputFormatMenu::Load(const SettingsStore& store) { SetFormat(StoredFormat(store)); }

QString OutputFormatMenu::Store(const SettingsStore& store) const {
  for (const auto& [key, value] :
       {std::pair{RateKey(), QString::number(format_.sampleRate)},
        std::pair{EncodingKey(), ToQString(EncodingName(format_.encoding))},
        std::pair{OscillatorKey(), ToQString(OscillatorName(format_.oscillator))},
        std::pair{DitherKey(), ToQString(DitherName(format_.dither))}}) {
    // Stops at the first error, with the keys before it already written: if the oscillator fails,
    // the rate and sample format are new and the dither is untouched.
    if (QString error = store.SaveText(key, value); !error.isEmpty()) return error;
  }
  return {};
}

}  // namespace tessimar::app
