// SPDX-License-Identifier: GPL-3.0-or-later
// The library-noise filter shared by a PortAudio output and a PortAudio input running together
// (a measurement's take): one stream's end must leave fd 2 to the other, and a stderr quieting
// that was open across that end must not put back a pipe nobody reads (the next line written to
// stderr would then end the process with SIGPIPE).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

#include "audio/AlsaProbe.h"
#include "audio/LibraryNoise.h"

namespace {

using tessimar::audio::LibraryNoiseFilter;
using tessimar::audio::QuietStderr;

// The open file fd 2 stands for, as (device, inode).
std::pair<dev_t, ino_t> Stderr() {
  struct stat st {};
  EXPECT_EQ(::fstat(STDERR_FILENO, &st), 0);
  return {st.st_dev, st.st_ino};
}

TEST(LibraryNoiseFilter, RunsFromTheFirstStartToTheLastStop) {
  const auto real = Stderr();
  LibraryNoiseFilter filter;
  ASSERT_TRUE(filter.Start());  // the input's stream
  const auto piped = Stderr();
  EXPECT_NE(piped, real);
  ASSERT_TRUE(filter.Start());  // the output's, on top
  // The output opens under a quieting (as its device probing does) while the input ends.
  auto quiet = std::make_unique<QuietStderr>();
  filter.Stop();
  quiet.reset();  // puts back what it found: the filter's pipe, still read
  EXPECT_EQ(Stderr(), piped);
  // Written now, the line goes through the running filter; with the pipe's reader gone it
  // would raise SIGPIPE, which the default action turns into the end of this test program.
  std::signal(SIGPIPE, SIG_DFL);
  std::fputs("library-noise test: a line while the second stream runs\n", stderr);
  std::fflush(stderr);
  filter.Stop();
  EXPECT_EQ(Stderr(), real);
  filter.Stop();  // a Stop too many changes nothing
  EXPECT_EQ(Stderr(), real);
}

}  // namespace
