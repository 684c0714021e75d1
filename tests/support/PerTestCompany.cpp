// SPDX-License-Identifier: GPL-3.0-or-later
#include "PerTestCompany.h"

#include <QLatin1Char>
#include <QSettings>

#include "persist/RegistryVariables.h"

namespace tessimar::test {

// Must run before a test makes a variable, as the company is taken at that moment. A parameterised
// name such as "Loads/3" becomes "Loads-3", since a slash would split the folder name.
void PerTestCompany::SetUp() {
  savedCompany_ = RegistryCompanyName;
  company_ = QStringLiteral("Quillmoor-") +
             QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                 .replace(QLatin1Char('/'), QLatin1Char('-'));
  RegistryCompanyName = company_;
}

void PerTestCompany::TearDown() { RegistryCompanyName = savedCompany_; }

QVariant PerTestCompany::Stored(const QString& name) const {
  QSettings s(QSettings::NativeFormat, QSettings::UserScope, company_, ExecutableBaseName());
  return s.value(name);
}

void PerTestCompany::Put(const QString& name, const QVariant& value) const {
  QSettings s(QSettings::NativeFormat, QSettings::UserScope, company_, ExecutableBaseName());
  s.setValue(name, value);
  // Writes the value to disk now, so a test may also read the file directly.
  s.sync();
}

}  // namespace tessimar::test
