// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaType>
#include <QSettings>
#include <QVariant>

#include <limits>
#include <memory>

#include <utility>
#include "synth/DecimalText.h"
#include "synth/FrequencyRange.h"

#include "persist/SettingsFileGuard.h"
#include "synth/SettingsDefaults.h"

namespace tessimar::app {

namespace {

struct Entry {
  const char* name;
  int32_t defaultValue;  // booleans as 1 / 0
  bool boolean;
};

// Indexed by Setting; the one place where names and first-run values meet.
constexpr std::array<Entry, 18> kEntries = {{
    {"UserF1", defaults::kUserF1, false},
    {"UserF2", defaults::kUserF2, false},
    {"FrequencyRange", defaults::kFrequencyRange, false},
    {"SweepMode", defaults::kSweepMode, false},
    {"Channels", defaults::kChannelItem, false},
    {"SweepSeconds", defaults::kSweepSeconds, false},
    {"OctaveMarker", defaults::kOctaveMarker ? 1 : 0, true},
    {"LeftOn", defaults::kLeftOn ? 1 : 0, true},
    {"RightOn", defaults::kRightOn ? 1 : 0, true},
    {"LeftLevel", defaults::kLeftLevel, false},
    {"RightLevel", defaults::kRightLevel, false},
    {"Declick", defaults::kDeclick ? 1 : 0, true},
    {"RHStriggerOP", defaults::kTrigger ? 1 : 0, true},
    {"SweepSpeed", defaults::kSweepSpeed, false},
    {"Waveform", defaults::kWaveform, false},
    {"LockFrequencies", defaults::kLockFrequencies ? 1 : 0, true},
    {"LeftFrequencyBar", defaults::kFrequencyBar, false},
    {"RightFrequencyBar", defaults::kFrequencyBar, false},
}};

const Entry& EntryOf(Setting s) { return kEntries[static_cast<std::size_t>(s)]; }

}  // namespace

SettingsStore::SettingsStore() = default;

SettingsStore::SettingsStore(QString organisation, QString application)
    : organisation_(std::move(organisation)), application_(std::move(application)) {}

QString SettingsStore::Name(Setting s) { return QString::fromLatin1(EntryOf(s).name); }

int32_t SettingsStore::Default(Setting s) { return EntryOf(s).defaultValue; }

bool SettingsStore::IsBoolean(Setting s) { return EntryOf(s).boolean; }

int32_t SettingsStore::ReadInt(Setting s) const {
  const Entry& e = EntryOf(s);
  return ReadStored(QString::fromLatin1(e.name), e.defaultValue);
}

int32_t SettingsStore::ReadStored(const QString& name, int32_t defaultValue) const {
  // A file that is not a regular one is not opened at all (a FIFO would block the open).
  if (!SettingsFilesUsable(QSettings::UserScope, organisation_, application_)) return defaultValue;
  // A QSettings that is only read writes nothing back, so no folder or file appears.
  const std::unique_ptr<QSettings> settings =
      OpenSettings(QSettings::UserScope, organisation_, application_);
  QSettings& store = *settings;
  store.setFallbacksEnabled(false);
  if (!store.contains(name)) return defaultValue;
  const QVariant v = store.value(name);
  // Only text counts: the Linux file gives a list for "1,2" and other types for "@Variant(...)",
  // the Windows registry gives integers for DWORD values.
  if (v.metaType().id() != QMetaType::QString) return defaultValue;
  const QByteArray text = v.toString().toUtf8();
  const DecimalInt32 n = ParseDecimalInt32(std::string_view(text.constData(), text.size()));
  return n.kind == DecimalInt32::Kind::kInteger ? n.value : defaultValue;
}

bool SettingsStore::ReadBool(Setting s) const { return ReadInt(s) != 0; }

bool SettingsStore::ReadDescribeSavedFiles() const {
  return ReadStored(kDescribeSavedFiles, 0) != 0;
}

bool SettingsStore::WriteDescribeSavedFiles(bool on) const {
  // Not a regular file: left as it is (reported once), as Save does.
  if (!SettingsFilesUsable(QSettings::UserScope, organisation_, application_)) return true;
  const std::unique_ptr<QSettings> settings =
      OpenSettings(QSettings::UserScope, organisation_, application_);
  QSettings& store = *settings;
  store.setFallbacksEnabled(false);
  store.setValue(kDescribeSavedFiles, on ? QStringLiteral("1") : QStringLiteral("0"));
  store.sync();
  return store.status() == QSettings::NoError;
}

QString SettingsStore::KeyPath() const {
  return QStringLiteral("\\Software\\") + organisation_ + QStringLiteral("\\") + application_;
}

QString SettingsStore::Location() const {
#ifdef Q_OS_WIN
  QSettings store(QSettings::NativeFormat, QSettings::UserScope, organisation_, application_);
  return store.fileName();
#else
  // Found without opening the file, which may be one that must not be opened.
  return NativeSettingsFiles(QSettings::UserScope, organisation_, application_).application;
#endif
}

QString SettingsStore::MakeKey(const QSettings& store) const {
#ifndef Q_OS_WIN
  // The folder stands for the key: QSettings would only find out at the first sync, and the
  // user should be told that the key, not a value, is what could not be made.
  if (!QDir().mkpath(QFileInfo(store.fileName()).absolutePath())) {
    return QStringLiteral("Failed to create key %1").arg(KeyPath());
  }
#else
  static_cast<void>(store);
#endif
  return QString();
}

QString SettingsStore::Save(const SavedSettings& v) const {
  // Not a regular file: left as it is (reported once); the run goes on as if saved.
  if (!SettingsFilesUsable(QSettings::UserScope, organisation_, application_)) return QString();
  const std::unique_ptr<QSettings> settings =
      OpenSettings(QSettings::UserScope, organisation_, application_);
  QSettings& store = *settings;
  store.setFallbacksEnabled(false);
  if (QString error = MakeKey(store); !error.isEmpty()) return error;
  const std::pair<Setting, int32_t> order[] = {
      {Setting::FrequencyRange, v.frequencyRange},
      {Setting::SweepMode, v.sweepMode},
      {Setting::SweepSpeed, v.sweepSpeed},
      {Setting::Channels, v.channels},
      {Setting::SweepSeconds, v.sweepSeconds},
      {Setting::OctaveMarker, v.octaveMarker ? 1 : 0},
      {Setting::LeftOn, v.leftOn ? 1 : 0},
      {Setting::RightOn, v.rightOn ? 1 : 0},
      {Setting::Declick, v.declick ? 1 : 0},
      {Setting::RHStriggerOP, v.trigger ? 1 : 0},
      {Setting::LeftLevel, v.leftLevel},
      {Setting::RightLevel, v.rightLevel},
      {Setting::Waveform, v.waveform},
      {Setting::LockFrequencies, v.lockFrequencies},
      {Setting::LeftFrequencyBar, v.leftFrequencyBar},
      {Setting::RightFrequencyBar, v.rightFrequencyBar},
  };
  for (const auto& [s, n] : order) store.setValue(Name(s), QString::number(n));
  for (const auto& [key, tenths] : {std::pair{LeftLevelTenthsKey(), v.leftLevelTenths},
                                    std::pair{RightLevelTenthsKey(), v.rightLevelTenths}}) {
    if (tenths >= 0) store.setValue(key, QString::number(tenths));
  }
  for (const auto& [key, hundredths] :
       {std::pair{LeftLevelHundredthsKey(), v.leftLevelHundredths},
        std::pair{RightLevelHundredthsKey(), v.rightLevelHundredths}}) {
    if (hundredths >= 0) store.setValue(key, QString::number(hundredths));
  }
  if (v.rangeIndex == ItemOfFrequencyRange(FrequencyRange::kCustom)) {
    store.setValue(Name(Setting::UserF1), QString::number(v.f1));
    store.setValue(Name(Setting::UserF2), QString::number(v.f2));
  }
  // One sync writes them all: on Linux the file is replaced whole or not at all, so a refused
  // write has stored none of the values and is reported at the first. A file that QSettings
  // found malformed on loading (FormatError) is rewritten whole; only an AccessError means
  // that the values did not reach the store.
  store.sync();
  if (store.status() == QSettings::AccessError) {
    return QStringLiteral("Failed to set data for '%1'").arg(Name(order[0].first));
  }
  return QString();
}

QString SettingsStore::ReadText(const QString& key) const {
  // A file that is not a regular one is not opened at all (a FIFO would block the open).
  if (!SettingsFilesUsable(QSettings::UserScope, organisation_, application_)) return QString();
  const std::unique_ptr<QSettings> settings =
      OpenSettings(QSettings::UserScope, organisation_, application_);
  QSettings& store = *settings;
  store.setFallbacksEnabled(false);
  const QVariant v = store.value(key);
  return v.metaType().id() == QMetaType::QString ? v.toString() : QString();
}

int32_t SettingsStore::ReadNumber(const QString& key, int32_t defaultValue) const {
  return ReadStored(key, defaultValue);
}

QString SettingsStore::SaveText(const QString& key, const QString& value) const {
  // Not a regular file: left as it is (reported once), as Save does.
  if (!SettingsFilesUsable(QSettings::UserScope, organisation_, application_)) return QString();
  const std::unique_ptr<QSettings> settings =
      OpenSettings(QSettings::UserScope, organisation_, application_);
  QSettings& store = *settings;
  store.setFallbacksEnabled(false);
  if (QString error = MakeKey(store); !error.isEmpty()) return error;
  store.setValue(key, value);
  store.sync();
  if (store.status() == QSettings::AccessError) {
    return QStringLiteral("Failed to set data for '%1'").arg(key);
  }
  return QString();
}

QString SettingsStore::SaveTexts(const std::vector<std::pair<QString, QString>>& values) const {
  if (values.empty()) return QString();
  // Not a regular file: left as it is (reported once), as Save does.
  if (!SettingsFilesUsable(QSettings::UserScope, organisation_, application_)) return QString();
  const std::unique_ptr<QSettings> settings =
      OpenSettings(QSettings::UserScope, organisation_, application_);
  QSettings& store = *settings;
  store.setFallbacksEnabled(false);
  if (QString error = MakeKey(store); !error.isEmpty()) return error;
  for (const auto& [key, value] : values) store.setValue(key, value);
  store.sync();
  if (store.status() == QSettings::AccessError) {
    return QStringLiteral("Failed to set data for '%1'").arg(values.front().first);
  }
  return QString();
}

}  // namespace tessimar::app
