// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavfile/ReplaceFile.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "wavfile/TemporaryFile.h"
#include "wavfile/WriteAll.h"

namespace tessimar::wavfile {
namespace {

// Follows path while it names a symbolic link; a relative link is read from the link's folder.
// The last name need not exist. Returns 0, or ELOOP after 40 links, or the errno of a failed
// readlink.
int ResolveLinks(const std::filesystem::path& path, std::filesystem::path& resolved) {
  static constexpr int kMaxLinks = 40;  // as the kernel's own limit on a path's links
  resolved = path;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat st;
    if (::lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    std::string text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    const ssize_t n = ::readlink(resolved.c_str(), text.data(), text.size());
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) >= text.size()) return ENAMETOOLONG;  // changed meanwhile
    text.resize(static_cast<std::size_t>(n));
    const std::filesystem::path next(text);
    resolved = next.is_absolute() ? next : resolved.parent_path() / next;
  }
  return ELOOP;
}

}  // namespace

FileTarget FindFileTarget(const std::filesystem::path& requested) {
  FileTarget t;
  if (const int err = ResolveLinks(requested, t.path); err != 0) {
    t.error = err;
    return t;
  }
  if (t.path.filename().empty()) {
    t.error = EISDIR;
    return t;
  }
  if (::stat(t.path.c_str(), &t.st) == 0) {
    if (S_ISDIR(t.st.st_mode)) {
      t.error = EISDIR;
      return t;
    }
    if (!S_ISREG(t.st.st_mode)) {
      t.error = EINVAL;
      t.reason = "not a regular file";
      return t;
    }
    t.existed = true;
  } else if (errno != ENOENT) {
    t.error = errno;
    return t;
  }
  t.folder = t.path.parent_path();
  if (t.folder.empty()) t.folder = ".";
  return t;
}

int KeepModeOf(const FileTarget& target, int fd) {
  if (!target.existed) return 0;
  const struct stat& st = target.st;
  if (::fchmod(fd, st.st_mode & 07777) != 0) return errno;
  if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
    if (::fchown(fd, st.st_uid, st.st_gid) == 0) ::fchmod(fd, st.st_mode & 07777);
  }
  return 0;
}

int ReplaceFileWith(const FileTarget& target, std::string_view bytes) {
  TemporaryFile temp(target.folder, target.path.filename().string());
  if (temp.error() != 0) return temp.error();
  if (const int err = KeepModeOf(target, temp.fd()); err != 0) return err;
  if (const int err = WriteAll(temp.fd(), bytes.data(), bytes.size()); err != 0) return err;
  return temp.Replace(target.path);
}

}  // namespace tessimar::wavfile
