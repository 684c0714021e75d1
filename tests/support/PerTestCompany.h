// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A GoogleTest fixture for tests of stored settings: every test keeps its values under a company
// of its own, so that no two tests share a settings file.
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

namespace tessimar::test {

class PerTestCompany : public ::testing::Test {
 protected:
  // Sets RegistryCompanyName to "Quillmoor-<test name>" (a '/' of a parameterised name made
  // '-') for the test; TearDown puts the previous name back.
  void SetUp() override;
  void TearDown() override;

  // The value stored under name in this test's file (of the running executable), or none.
  QVariant Stored(const QString& name) const;
  // Stores value under name in this test's file and writes the file at once.
  void Put(const QString& name, const QVariant& value) const;

  QString savedCompany_;
  QString company_;  // this test's company
};

}  // namespace tessimar::test
