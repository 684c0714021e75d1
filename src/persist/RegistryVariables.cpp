// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/RegistryVariables.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaType>
#include <QVariant>

#include <limits>
#include <memory>

#include "persist/SettingsFileGuard.h"

namespace tessimar {

QString RegistryCompanyName = QStringLiteral("Quillmoor");
QSettings::Scope RegistryRootKey = QSettings::UserScope;

QString ExecutableBaseName() {
  try {
    QString path;
    if (QCoreApplication::instance() != nullptr) {
      path = QCoreApplication::applicationFilePath();
    }
#ifdef Q_OS_LINUX
    if (path.isEmpty()) path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
#endif
    // completeBaseName() cuts at the last ".", as the key rule wants ("a.b.exe" -> "a.b").
    return QFileInfo(path).completeBaseName();
  } catch (...) {
    return QString();
  }
}

TRegistryVariable::TRegistryVariable(const QString& valueName)
    : ValueName(valueName), RootKey(RegistryRootKey) {
  try {
    company_ = RegistryCompanyName;
    application_ = ExecutableBaseName();
    KeyPath = QStringLiteral("\\Software\\") + company_ + QStringLiteral("\\") + application_;
  } catch (...) {
    // Left empty: reads then give the default and writes go nowhere useful, but nothing escapes.
  }
}

TRegistryVariable::~TRegistryVariable() = default;

void TRegistryVariable::Save() {}

namespace {

// A stored value counts only when it is a whole number in the signed 32-bit range. The Linux
// store keeps every value as text, so a decimal text is the integer form there; the Windows
// registry has real integer values, and a text value there is of another form.
bool ToInt32(const QVariant& v, int32_t& out) {
  if (!v.isValid()) return false;
  const int type = v.metaType().id();
  qlonglong n = 0;
  bool ok = false;
  switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: n = v.toLongLong(&ok); break;
    case QMetaType::QString:
#ifdef Q_OS_WIN
      return false;
#else
      n = v.toString().trimmed().toLongLong(&ok, 10);
      break;
#endif
    default: return false;
  }
  if (!ok) return false;
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
    return false;
  out = static_cast<int32_t>(n);
  return true;
}

}  // namespace

bool TRegistryVariable::ReadStored(int32_t& out) const noexcept {
  try {
    if (application_.isEmpty() || ValueName.isEmpty()) return false;
    if (!SettingsFilesUsable(RootKey, company_, application_)) return false;
    const std::unique_ptr<QSettings> settings = OpenSettings(RootKey, company_, application_);
    QSettings& store = *settings;
    if (!store.contains(ValueName)) return false;
    const QVariant v = store.value(ValueName);
    if (store.status() != QSettings::NoError) return false;
    int32_t n = 0;
    if (!ToInt32(v, n)) return false;
    out = n;
    return true;
  } catch (...) {
    return false;
  }
}

void TRegistryVariable::WriteStored(int32_t value) const noexcept {
  try {
    if (application_.isEmpty() || ValueName.isEmpty()) return;
    if (!SettingsFilesUsable(RootKey, company_, application_)) return;
    const std::unique_ptr<QSettings> settings = OpenSettings(RootKey, company_, application_);
    QSettings& store = *settings;
    store.setValue(ValueName, static_cast<int>(value));
    store.sync();
    if (store.status() == QSettings::AccessError) {
      ReportSettingsProblem(
          QStringLiteral("The settings could not be saved to %1.").arg(store.fileName()));
    }
  } catch (...) {
  }
}

TRegistryBoolean::TRegistryBoolean(const QString& valueName, bool defaultValue)
    : TRegistryVariable(valueName), Value(defaultValue) {
  int32_t n = 0;
  if (ReadStored(n)) Value = (n != 0);
}

TRegistryBoolean::~TRegistryBoolean() { Save(); }

void TRegistryBoolean::Save() { WriteStored(Value ? 1 : 0); }

TRegistryInteger::TRegistryInteger(const QString& valueName, int32_t defaultValue)
    : TRegistryVariable(valueName), Value(defaultValue) {
  int32_t n = 0;
  if (ReadStored(n)) Value = n;
}

TRegistryInteger::~TRegistryInteger() { Save(); }

void TRegistryInteger::Save() { WriteStored(Value); }

}  // namespace tessimar
