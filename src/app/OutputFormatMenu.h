// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Options > Output Format submenu: the sample rate (44100 .. 192000 Hz), the sample format
// (16-bit, 24-bit, 32-bit float), the oscillator (table, precise) and the dither (none, TPDF),
// each an exclusive group of checkable items, with the chosen ones checked. TPDF dither is
// offered only with 16-bit output of the precise oscillator (FormatProblem); choosing anything
// else turns it off. Choosing an item emits changed(); the window keeps, stores and applies it.
//
// The choice lives in four keys of the window's store (Tessimar.conf): "SampleRate" (decimal
// Hz), "SampleFormat" ("s16" "s24" "f32"), "Oscillator" ("table" "precise") and "Dither" ("none"
// "tpdf"), the command line's words. A missing key, or a value that is not one of the choices,
// gives that part's default: a file from before the menu gives the default format, 44.1 kHz
// 16-bit from the tone table.
#include <QMenu>
#include <QString>

#include <utility>
#include <vector>

#include "synth/SignalFormat.h"

class QAction;
class QActionGroup;

namespace tessimar::app {

class SettingsStore;

class OutputFormatMenu : public QMenu {
  Q_OBJECT

 public:
  // The items' object names: "OutputFormatRate<Hz>", "OutputFormat_s16" .. "OutputFormat_f32",
  // "OutputFormat_table", "OutputFormat_precise", "OutputFormatDither_none",
  // "OutputFormatDither_tpdf"; the menu's own is "OptionsOutputFormat".
  explicit OutputFormatMenu(QWidget* parent);

  // The format the checked items make.
  SignalFormat format() const { return format_; }
  // Checks the items of f without emitting changed; a dither f cannot have is turned off.
  void SetFormat(const SignalFormat& f);

  // The stored format (each part's default where its key is missing or holds no choice), checked
  // without emitting changed.
  void Load(const SettingsStore& store);
  // Writes the four keys; an empty text, or the store's error text.
  QString Store(const SettingsStore& store) const;
  // The stored format as Load takes it.
  static SignalFormat StoredFormat(const SettingsStore& store);

  static QString RateKey() { return QStringLiteral("SampleRate"); }
  static QString EncodingKey() { return QStringLiteral("SampleFormat"); }
  static QString OscillatorKey() { return QStringLiteral("Oscillator"); }
  static QString DitherKey() { return QStringLiteral("Dither"); }

 signals:
  // The user chose an item that changed the format.
  void changed(const SignalFormat& format);

 private:
  // An exclusive checkable group of items, each holding its value.
  template <typename T>
  struct Group {
    QActionGroup* actions = nullptr;
    std::vector<std::pair<QAction*, T>> items;
  };
  template <typename T>
  void AddItem(Group<T>& group, const QString& text, const QString& name, T value);
  void ShowFormat();  // checks and enables the items for format_
  void ItemTriggered();

  SignalFormat format_;
  Group<int32_t> rates_;
  Group<SampleEncoding> encodings_;
  Group<OscillatorKind> oscillators_;
  Group<DitherKind> dithers_;
};

}  // namespace tessimar::app
