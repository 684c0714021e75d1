// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The guard in front of every settings file the program opens (Tessimar.conf of the window,
// <executable>.conf of the persisted controls): only a regular file, or a link to one, is read
// or written. Anything else (a device node, a FIFO, a socket, a link to nothing) is left
// alone, so that a write never replaces what the name points at and an open never waits on a
// FIFO; the program goes on with the defaults. The organisation's own file beside their folder
// (Quillmoor.conf), which a QSettings(organisation, application) would read as well, is never
// opened: each store is its application's file alone (OpenSettings), so whatever stands under
// that name changes nothing, and a note says so when it is not a regular file. Problems are
// said in words, once each: on standard error, and to the listener (the window's status line).
// Use from the GUI thread only.
#include <QSettings>
#include <QString>

#include <functional>
#include <memory>

namespace tessimar {

// The native-format files a QSettings(organisation, application) of that scope reads, as the
// QSettings paths stand now (QSettings::setPath included), found without opening either: the
// application's file, then the organisation's own file that QSettings reads with it. Empty on
// Windows, where the values live in the registry.
struct SettingsFiles {
  QString application;   // .../<organisation>/<application>.conf
  QString organisation;  // .../<organisation>.conf
};
SettingsFiles NativeSettingsFiles(QSettings::Scope scope, const QString& organisation,
                                  const QString& application);

// Empty when the file may be opened: it does not exist, or it is a regular file or a link to
// one, or a folder (which QSettings cannot read, and fails to write, without harm; the failed
// write is reported as such). Otherwise a sentence naming the file and what it is. Looks only
// (lstat/stat).
QString SettingsFileProblem(const QString& path);

// True when the application's settings file of that scope may be opened (OpenSettings): the
// file, and the lock file QSettings takes beside it for a write (<file>.lock), have no problem.
// Otherwise the problem is reported (ReportSettingsProblem) and false is returned, and the
// caller opens nothing. An organisation's file that is not a regular file is reported as left
// alone, and the application's file stays usable.
bool SettingsFilesUsable(QSettings::Scope scope, const QString& organisation,
                         const QString& application);

// The store of the application's own file in that scope, without the organisation's file
// (on Windows, the registry key of organisation and application).
std::unique_ptr<QSettings> OpenSettings(QSettings::Scope scope, const QString& organisation,
                                        const QString& application);

// Says `text` on standard error ("tessimar: <text>") and to the listener, unless that very text
// has been said before in this process.
void ReportSettingsProblem(const QString& text);

// The listener takes every report from now on, first those made while there was none; an empty
// function removes it (they then wait again).
void SetSettingsProblemListener(std::function<void(const QString&)> listener);

}  // namespace tessimar
