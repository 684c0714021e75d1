// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/VersionInfo.h"

#include "buildinfo/BuildInfo.h"

namespace tessimar {

// Decodes the build's compiled-in UTF-8 texts into a VersionInfo by position; a changed field
// order would still compile, as all are QString.
VersionInfo VersionInfo::FromBuild() {
  namespace b = tessimar::buildinfo;
  return VersionInfo{QString::fromUtf8(b::kProductName), QString::fromUtf8(b::kLegalCopyright),
                     QString::fromUtf8(b::kFileVersion), QString::fromUtf8(b::kComments),
                     QString::fromUtf8(b::kWebSite)};
}

}  // namespace tessimar
