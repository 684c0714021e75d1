// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/LibraryNoise.h"
#include "output/ThreadPriority.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <system_error>

namespace tessimar::audio {
namespace {

// PortAudio's failed-expression lines (PA_ENSURE and PA_UNLESS in its ALSA host API).
bool IsLibraryNoise(std::string_view line) {
  return line.starts_with("Expression '") && line.find("' failed in '") != std::string_view::npos;
}

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone: nothing to tell
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

LibraryNoiseFilter& PortAudioNoiseFilter() {
  static LibraryNoiseFilter filter;
  return filter;
}

bool LibraryNoiseFilter::Start() {
  std::lock_guard lock(mutex_);
  if (saved_ >= 0) {
    ++users_;
    return true;
  }
  int ends[2] = {-1, -1};
  // Non-blocking read end: a child started meanwhile holds a copy of the write end, so the end
  // of input is the stop flag, not the pipe's closing.
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  stopping_.store(false);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  std::fflush(stderr);
  saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_ < 0 || ::dup2(ends[1], STDERR_FILENO) < 0) {
    if (saved_ >= 0) ::close(saved_);
    saved_ = -1;
    ::close(ends[0]);
    ::close(ends[1]);
    ::close(wake_);
    wake_ = -1;
    return false;
  }
  ::close(ends[1]);
  readEnd_ = ends[0];
  try {
    thread_ = std::thread([this] {
      output::ResetCurrentThreadPriority();
      Pass();
    });
  } catch (const std::system_error&) {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    ::close(readEnd_);
    ::close(wake_);
    saved_ = readEnd_ = wake_ = -1;
    return false;
  }
  users_ = 1;
  return true;
}

void LibraryNoiseFilter::Stop() {
  std::lock_guard lock(mutex_);
  if (users_ > 1) {
    --users_;
    return;
  }
  StopLocked();
}

void LibraryNoiseFilter::StopLocked() {
  users_ = 0;
  if (saved_ < 0) return;
  std::fflush(stderr);
  ::dup2(saved_, STDERR_FILENO);
  // Everything written before the dup2 is in the pipe: the thread drains it, then ends.
  stopping_.store(true);
  const uint64_t one = 1;
  static_cast<void>(::write(wake_, &one, sizeof one));
  if (thread_.joinable()) thread_.join();
  ::close(readEnd_);
  ::close(saved_);
  ::close(wake_);
  saved_ = readEnd_ = wake_ = -1;
}

void LibraryNoiseFilter::Pass() {
  std::array<char, 4096> buffer{};
  std::size_t held = 0;  // bytes of an unfinished line at the start of buffer
  for (;;) {
    const bool last = stopping_.load();  // read before draining: nothing is left after
    const ssize_t n = ::read(readEnd_, buffer.data() + held, buffer.size() - held);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (last) break;
      pollfd p[2] = {{readEnd_, POLLIN, 0}, {wake_, POLLIN, 0}};
      ::poll(p, 2, -1);
      continue;
    }
    if (n <= 0) break;
    held += static_cast<std::size_t>(n);
    std::string_view rest(buffer.data(), held);
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
      const std::string_view line = rest.substr(0, end + 1);
      if (!IsLibraryNoise(line)) WriteAll(saved_, line.data(), line.size());
      rest.remove_prefix(end + 1);
    }
    if (rest.size() == buffer.size()) {  // one line longer than the buffer: pass it on as it is
      WriteAll(saved_, rest.data(), rest.size());
      rest = {};
    }
    std::copy(rest.begin(), rest.end(), buffer.begin());
    held = rest.size();
  }
  if (held > 0) WriteAll(saved_, buffer.data(), held);  // a last line without its newline
}

}  // namespace tessimar::audio
