// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Named values that live in the per-user store from the moment they are made to the moment they
// are freed: a variable reads its stored value when it is constructed (keeping the given default
// when nothing usable is stored) and writes its present value back when it is destroyed.
//
// Store: QSettings in its native format, company RegistryCompanyName, application = the running
// executable's base name (file name without directory, cut at its last "."). On Linux that is
// $XDG_CONFIG_HOME/Quillmoor/<base name>.conf (~/.config/Quillmoor/tessimar.conf for the
// installed binary); on Windows HKCU\Software\Quillmoor\<base name>. Every value is a signed
// 32-bit integer; a boolean is stored as 0 or 1 and read as true for any non-zero number.
//
// Nothing here throws: a missing, unreadable or non-integer value gives the default, and a
// refused write is not stored. A settings file that is not a regular file is neither read nor
// written, and that and a failed write are reported (SettingsFileGuard.h). Use from the GUI
// thread only.
#include <QSettings>
#include <QString>

#include <cstdint>

namespace tessimar {

// Unit settings. Each variable copies both when it is made, so a later change affects only the
// variables made after it. Tests point the company elsewhere or give the process its own HOME.
extern QString RegistryCompanyName;       // default "Quillmoor"
extern QSettings::Scope RegistryRootKey;  // default QSettings::UserScope

// The running executable's base name: "tessimar" for /usr/bin/tessimar, "Tessimar" for
// C:\...\Tessimar.exe. Empty when it cannot be determined.
QString ExecutableBaseName();

class TRegistryVariable {
 public:
  // Takes the value name and the unit settings; touches no store.
  explicit TRegistryVariable(const QString& valueName);
  virtual ~TRegistryVariable();
  TRegistryVariable(const TRegistryVariable&) = delete;
  TRegistryVariable& operator=(const TRegistryVariable&) = delete;

  // Writes the present value now. The base holds no value and writes nothing.
  virtual void Save();

  QString ValueName;  // name of the stored value
  QString KeyPath;    // "\Software\" + company + "\" + base name
  QSettings::Scope RootKey = QSettings::UserScope;

 protected:
  // Reads the stored value; false (and `out` untouched) when it is missing, not a whole number
  // in the signed 32-bit range, or the store cannot be read.
  bool ReadStored(int32_t& out) const noexcept;
  // Writes `value`; a failure is reported, never thrown.
  void WriteStored(int32_t value) const noexcept;

 private:
  QString company_;
  QString application_;
};

class TRegistryBoolean : public TRegistryVariable {
 public:
  // Loads the stored value; any non-zero number reads as true.
  TRegistryBoolean(const QString& valueName, bool defaultValue);
  ~TRegistryBoolean() override;  // saves
  void Save() override;          // writes 0 or 1

  bool Value = false;  // assigning writes nothing; Save() or destruction stores it
};

class TRegistryInteger : public TRegistryVariable {
 public:
  TRegistryInteger(const QString& valueName, int32_t defaultValue);
  ~TRegistryInteger() override;  // saves
  void Save() override;

  int32_t Value = 0;  // assigning writes nothing; Save() or destruction stores it
};

}  // namespace tessimar
