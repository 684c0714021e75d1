// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's settings: eighteen named text values in the per-user store, read one at a
// time while the window is created and shown, and written together at every start of output and
// when the window is destroyed.
//
// Store: QSettings in its native format, organisation "Quillmoor", application "Tessimar", user
// scope only (no system-wide fallback). On Linux that is $XDG_CONFIG_HOME/Quillmoor/Tessimar.conf
// (~/.config/Quillmoor/Tessimar.conf); on Windows HKCU\Software\Quillmoor\Tessimar.
//
// Text form: an integer is its decimal text with a leading minus when negative; a boolean is "1"
// or "0"; an item index of -1 (nothing selected) is "-1". Reading takes the default when the
// value is missing, empty, not text, or not a signed 32-bit decimal integer (leading blanks and
// a sign allowed). Reading never creates a folder, file or key. A file that is not a regular file
// (or a link to one) is neither read nor written: reads give the defaults, a save leaves it
// alone and counts as done, and the problem is said once (persist/SettingsFileGuard.h). Use from
// the GUI thread only.
#include <QString>

class QSettings;

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace tessimar::app {

// The eighteen stored values, by their stored names.
enum class Setting {
  UserF1,          // Hz, custom-range start
  UserF2,          // Hz, custom-range end
  FrequencyRange,  // item index of grpFrequencyRange, -1..4
  SweepMode,       // item index of grpSweepMode, -1..1
  Channels,        // item index of grpChannels, -1..3
  SweepSeconds,    // spnDuration's value, seconds
  OctaveMarker,    // boolean, chkOctaveMarker
  LeftOn,          // boolean, chkLeft
  RightOn,         // boolean, chkRight
  LeftLevel,       // tkbLeftLevel's position, dB below full scale
  RightLevel,      // tkbRightLevel's position
  Declick,         // boolean, chkDeclick
  RHStriggerOP,    // boolean, chkTrigger
  SweepSpeed,      // item index of grpSweepSpeed (display position, not the mode code), -1..8
  // Added later: a file without them gives the first-run values (sine, locked, bars where
  // choosing "Manual" puts them).
  Waveform,           // item index of RadioGroupWaveform, -1..1
  LockFrequencies,    // boolean, chkLockFrequencies
  LeftFrequencyBar,   // tkbLeftFrequency's position; below 1 leaves the bar at its start place
  RightFrequencyBar,  // tkbRightFrequency's position
};

// The order in which the window's creation reads its first thirteen values and assigns each to its
// control (each assignment may run that control's handler, so the order matters: the custom
// frequencies come before the range that may copy them). Waveform and LockFrequencies follow
// them. SweepSpeed is read separately, when the window is first shown and the sweep-speed items
// are in place, and the two bar positions after it (choosing a speed moves the bars).
inline constexpr std::array<Setting, 13> kCreateReadOrder = {
    Setting::UserF1,       Setting::UserF2,       Setting::FrequencyRange, Setting::SweepMode,
    Setting::Channels,     Setting::SweepSeconds, Setting::OctaveMarker,   Setting::LeftOn,
    Setting::RightOn,      Setting::LeftLevel,    Setting::RightLevel,     Setting::Declick,
    Setting::RHStriggerOP,
};

// What the window hands over to be saved: the controls' present state and the range fields.
struct SavedSettings {
  int32_t frequencyRange = 0;  // selected indexes, -1 when nothing is selected
  int32_t sweepMode = 0;
  int32_t sweepSpeed = 0;
  int32_t channels = 0;
  int32_t sweepSeconds = 0;  // the integer in spnDuration's text, or 5 when it holds none
  bool octaveMarker = false;
  bool leftOn = false;
  bool rightOn = false;
  bool declick = false;
  bool trigger = false;   // chkTrigger, stored as RHStriggerOP
  int32_t leftLevel = 0;  // level track positions
  int32_t rightLevel = 0;
  int32_t rangeIndex = 0;  // the last range chosen; UserF1/UserF2 are written only when 4
  int32_t f1 = 0;          // Hz, written as UserF1 under "Custom"
  int32_t f2 = 0;          // Hz, written as UserF2 under "Custom"
  int32_t waveform = 0;
  bool lockFrequencies = true;
  int32_t leftFrequencyBar = -1;  // manual bar positions
  int32_t rightFrequencyBar = -1;
  // The levels in tenths of a dB below full scale (0..1200), for the output formats that allow
  // levels finer than leftLevel/rightLevel's whole dB (synth/FineValue.h); written as
  // LeftLevelTenths/RightLevelTenths after the others, not at all when negative.
  int32_t leftLevelTenths = -1;
  int32_t rightLevelTenths = -1;
  // The levels in hundredths of a dB (0..12000) where the format allows them; written as
  // LeftLevelHundredths/RightLevelHundredths after the tenths (which then hold the hundredths
  // rounded to tenths, halves to the quieter), not at all when negative.
  int32_t leftLevelHundredths = -1;
  int32_t rightLevelHundredths = -1;
};

class SettingsStore {
 public:
  // The program's own store.
  SettingsStore();
  // Another organisation/application pair in the same form (tests).
  SettingsStore(QString organisation, QString application);

  // The stored name ("UserF1", ..., "RHStriggerOP", "SweepSpeed").
  static QString Name(Setting s);
  // The first-run value; booleans give 1 or 0.
  static int32_t Default(Setting s);
  static bool IsBoolean(Setting s);

  // One value, read afresh from the store; the default when nothing usable is stored. A boolean
  // is its integer (default 1 or 0) compared with 0.
  int32_t ReadInt(Setting s) const;
  bool ReadBool(Setting s) const;

  // Writes, in this order: FrequencyRange, SweepMode, SweepSpeed, Channels, SweepSeconds,
  // OctaveMarker, LeftOn, RightOn, Declick, RHStriggerOP, LeftLevel, RightLevel, Waveform,
  // LockFrequencies, LeftFrequencyBar, RightFrequencyBar, LeftLevelTenths and RightLevelTenths
  // (unless negative), then UserF1
  // and UserF2 only when `v.rangeIndex` is 4 (the caller copies f1/f2 into its userF1/userF2
  // in that case). All reach the store together (one sync; on Linux the file is replaced whole
  // or not at all). Returns an empty text on success, otherwise the error text to show the user
  // ("Failed to create key ..." when the store's folder/key cannot be made, "Failed to set data
  // for '<name>'" naming the first value when the values cannot be written); a start of output
  // is then abandoned.
  QString Save(const SavedSettings& v) const;

  // "DescribeSavedFiles", a value of its own beside the fourteen (not part of Save): whether
  // Save As adds the signal's description (cues, loop, reproducing command) to the file. "1" or
  // "0"; off when missing or not an integer. The write is synced at once; it returns false when
  // the store could not be written.
  static inline const QString kDescribeSavedFiles = QStringLiteral("DescribeSavedFiles");
  bool ReadDescribeSavedFiles() const;
  bool WriteDescribeSavedFiles(bool on) const;
  // Text values of their own beside the fourteen, such as the chosen output device (kept by
  // the name the device list shows, so a card plugged in again is found again; empty is the
  // system's default) and the test signal (TestSignalMenu::Key). Read like the others:
  // missing, not text, or a file that may not be opened gives an empty text.
  static QString OutputDeviceKey() { return QStringLiteral("OutputDevice"); }
  // The chosen input device (Options > Input Device), kept by name as the output device is.
  static QString InputDeviceKey() { return QStringLiteral("InputDevice"); }
  // The signal window's place and size (Qt's saved geometry, base64).
  static QString SignalWindowKey() { return QStringLiteral("SignalWindow"); }
  QString ReadText(const QString& key) const;
  // A value of its own read as the fourteen are: its 32-bit integer, or defaultValue when it is
  // missing, not text, not an integer, or the file may not be opened.
  int32_t ReadNumber(const QString& key, int32_t defaultValue) const;
  // The finer levels beside LeftLevel/RightLevel (SavedSettings::leftLevelTenths).
  static QString LeftLevelTenthsKey() { return QStringLiteral("LeftLevelTenths"); }
  static QString RightLevelTenthsKey() { return QStringLiteral("RightLevelTenths"); }
  // Writes one value alone (one sync); returns an empty text on success, else the error text as
  // Save. A file that may not be opened is left as it is, as Save leaves it.
  QString SaveText(const QString& key, const QString& value) const;

  // Several values of their own written together (one sync, as Save); an empty text on
  // success, else the error text naming the first key.
  QString SaveTexts(const std::vector<std::pair<QString, QString>>& values) const;

  // A test signal's parameter as its dialog keeps it (app/SignalParameters.h):
  // "SignalParameters/<signal's short form>/<option>", e.g. SignalParameters/band-pink/band (in
  // the Linux file the group [SignalParameters] with the key band-pink\band). The text as the
  // command line takes it; empty or missing: the signal's default.
  static QString SignalParameterKey(const QString& signal, const QString& option) {
    return QStringLiteral("SignalParameters/") + signal + QLatin1Char('/') + option;
  }
  // How the levels are meant and shown (FormMainLevels.cpp): "LevelIs" is "peak" (also when
  // missing) or "rms"; "LevelUnit" is "dBFS" (also when missing), "dBu", "dBV" or "V".
  static QString LevelIsKey() { return QStringLiteral("LevelIs"); }
  static QString LevelUnitKey() { return QStringLiteral("LevelUnit"); }
  // The levels in hundredths of a dB (0..12000) beside LeftLevelTenths/RightLevelTenths, for the
  // formats that allow levels finer than whole dB (SavedSettings::leftLevelHundredths).
  static QString LeftLevelHundredthsKey() { return QStringLiteral("LeftLevelHundredths"); }
  static QString RightLevelHundredthsKey() { return QStringLiteral("RightLevelHundredths"); }

  // Where the values live: the file on Linux, the registry path on Windows.
  QString Location() const;
  // "\Software\<organisation>\<application>", as the error text names the key.
  QString KeyPath() const;

 private:
  // Makes the key (on Linux the settings file's folder) before a write; an empty text, or the
  // "Failed to create key" error.
  QString MakeKey(const QSettings& store) const;
  // The stored text under name as a 32-bit integer; defaultValue when absent, not an integer,
  // or when the file may not be opened.
  int32_t ReadStored(const QString& name, int32_t defaultValue) const;
  QString organisation_ = QStringLiteral("Quillmoor");
  QString application_ = QStringLiteral("Tessimar");
};

}  // namespace tessimar::app
