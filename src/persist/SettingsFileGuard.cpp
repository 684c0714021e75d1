// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/SettingsFileGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <cstdio>
#include <utility>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace tessimar {

namespace {

struct Reports {
  QSet<QString> said;
  QStringList waiting;  // said while no listener was set
  std::function<void(const QString&)> listener;
};

Reports& TheReports() {
  static Reports reports;
  return reports;
}

#ifndef Q_OS_WIN
const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}
#endif

}  // namespace

SettingsFiles NativeSettingsFiles(QSettings::Scope scope, const QString& organisation,
                                  const QString& application) {
#ifdef Q_OS_WIN
  (void)scope;
  (void)organisation;
  (void)application;
  return {};
#else
  // QSettings offers no way to ask for its folder, and making one for the real names would read
  // their files. One for names nobody uses reads nothing that exists and tells the folder.
  const QSettings probe(QSettings::NativeFormat, scope, QStringLiteral(".tessimar-path-probe"),
                        QStringLiteral("probe"));
  const QString root = QFileInfo(QFileInfo(probe.fileName()).absolutePath()).absolutePath();
  return {root + QLatin1Char('/') + organisation + QLatin1Char('/') + application +
              QStringLiteral(".conf"),
          root + QLatin1Char('/') + organisation + QStringLiteral(".conf")};
#endif
}

QString SettingsFileProblem(const QString& path) {
#ifdef Q_OS_WIN
  (void)path;
  return QString();
#else
  if (path.isEmpty()) return QString();
  const QByteArray name = QFile::encodeName(path);
  struct stat link {};
  if (lstat(name.constData(), &link) != 0) return QString();  // not there: made when written
  const bool isLink = S_ISLNK(link.st_mode);
  struct stat target {};
  if (stat(name.constData(), &target) != 0) {
    return QStringLiteral(
               "The settings file %1 is a link to nothing; it is left alone and the defaults "
               "are used.")
        .arg(path);
  }
  // A folder cannot be opened as a file, nor be replaced by one: QSettings reads nothing from it
  // and its write fails, which is reported as the failed write it is.
  if (S_ISREG(target.st_mode) || S_ISDIR(target.st_mode)) return QString();
  return QStringLiteral(
             "The settings file %1 is %2%3, not a regular file; it is left alone and the "
             "defaults are used.")
      .arg(path, isLink ? QStringLiteral("a link to ") : QString(),
           QString::fromLatin1(KindOf(target.st_mode)));
#endif
}

namespace {

// The organisation's file when it is there and not a regular file (or a link to one): a sentence
// that it is left alone and the settings are kept in application's file. Empty otherwise.
QString OrganisationFileNote(const QString& organisation, const QString& application) {
#ifdef Q_OS_WIN
  (void)organisation;
  (void)application;
  return QString();
#else
  if (organisation.isEmpty()) return QString();
  const QByteArray name = QFile::encodeName(organisation);
  struct stat link {};
  if (lstat(name.constData(), &link) != 0) return QString();
  struct stat target {};
  QString kind;
  if (stat(name.constData(), &target) != 0) {
    kind = QStringLiteral("a link to nothing");
  } else if (S_ISREG(target.st_mode)) {
    return QString();
  } else {
    kind = (S_ISLNK(link.st_mode) ? QStringLiteral("a link to ") : QString()) +
           (S_ISDIR(target.st_mode) ? QStringLiteral("a folder")
                                    : QString::fromLatin1(KindOf(target.st_mode)));
  }
  return QStringLiteral(
             "The organisation's settings file %1 is %2, not a regular file; it is left alone "
             "(never read or written), and the settings are read from and saved to %3 as "
             "usual.")
      .arg(organisation, kind, application);
#endif
}

}  // namespace

bool SettingsFilesUsable(QSettings::Scope scope, const QString& organisation,
                         const QString& application) {
  const SettingsFiles files = NativeSettingsFiles(scope, organisation, application);
  bool usable = true;
  for (const QString& path :
       {files.application,
        files.application.isEmpty() ? QString() : files.application + QStringLiteral(".lock")}) {
    const QString problem = SettingsFileProblem(path);
    if (!problem.isEmpty()) {
      ReportSettingsProblem(problem);
      usable = false;
    }
  }
  if (usable) {
    // Never opened (OpenSettings): whatever it is, it is said to be left alone, and where the
    // settings go instead.
    const QString note = OrganisationFileNote(files.organisation, files.application);
    if (!note.isEmpty()) ReportSettingsProblem(note);
  }
  return usable;
}

std::unique_ptr<QSettings> OpenSettings(QSettings::Scope scope, const QString& organisation,
                                        const QString& application) {
#ifdef Q_OS_WIN
  return std::make_unique<QSettings>(QSettings::NativeFormat, scope, organisation, application);
#else
  // The native format of a file name is the same INI file a QSettings(organisation,
  // application) writes there, byte for byte; it only reads no other file.
  return std::make_unique<QSettings>(
      NativeSettingsFiles(scope, organisation, application).application, QSettings::NativeFormat);
#endif
}

void ReportSettingsProblem(const QString& text) {
  Reports& r = TheReports();
  if (r.said.contains(text)) return;
  r.said.insert(text);
  std::fprintf(stderr, "tessimar: %s\n", text.toLocal8Bit().constData());
  if (r.listener) {
    r.listener(text);
  } else {
    r.waiting << text;
  }
}

void SetSettingsProblemListener(std::function<void(const QString&)> listener) {
  Reports& r = TheReports();
  r.listener = std::move(listener);
  if (!r.listener) return;
  const QStringList waiting = std::exchange(r.waiting, {});
  for (const QString& text : waiting) r.listener(text);
}

}  // namespace tessimar
