// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's version texts as the about box shows them. FromBuild() gives the values compiled
// in from the build (buildinfo/BuildInfo.h); tests make their own to show empty fields.
#include <QString>

namespace tessimar {

struct VersionInfo {
  QString productName;     // window caption and the bold first line
  QString legalCopyright;  // copyright line
  QString fileVersion;     // four dot-separated numbers
  QString comments;        // the build date, after the version
  QString webSite;         // host name, normally without scheme; empty gives an inert link

  static VersionInfo FromBuild();
};

}  // namespace tessimar
