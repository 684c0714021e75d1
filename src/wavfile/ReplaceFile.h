// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The target of a file written whole and put in place only when complete: an export's WAV file,
// a plot's PNG. A symbolic link is written through, as an editor does (the file it names, which
// need not exist yet, is replaced, and the link stays a link); a directory or any other file that
// is not a regular one is refused. A replaced file keeps its permission bits (and owner, where
// allowed).
//
// ReplaceFileWith writes bytes already in memory that way: through a TemporaryFile in the
// target's folder, synced and renamed over the target, so that the target is either replaced
// whole or left byte-identical, and a failed write (a full disk, a file-size limit) leaves no
// file behind.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace tessimar::wavfile {

struct FileTarget {
  std::filesystem::path path;    // the file written: the requested path with its links followed
  std::filesystem::path folder;  // the folder of path ("." for a bare name)
  bool existed = false;          // a regular file is there now (st describes it)
  struct stat st {};
  int error = 0;       // errno of a target that cannot be written, else 0
  std::string reason;  // for error: "not a regular file" where the system's text would not say
};

// Follows requested's links and looks at what is there.
FileTarget FindFileTarget(const std::filesystem::path& requested);

// Gives the file open as fd the permission bits (and, where allowed, the owner) of the file
// target replaces. Returns 0 or the errno of the failing step.
int KeepModeOf(const FileTarget& target, int fd);

// Writes bytes in place of target (found by FindFileTarget, without error). Returns 0 when the
// target holds them, else the errno of the first failing step (and the target is as it was).
int ReplaceFileWith(const FileTarget& target, std::string_view bytes);

}  // namespace tessimar::wavfile
