// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary file of an export, in both of its forms: unnamed (O_TMPFILE, what an export uses
// on this file system) and named (the fallback where O_TMPFILE is refused, chosen outright here).
// What each leaves behind when the process is killed by a signal, and which names they replace.
#include "wavfile/TemporaryFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "WavTestFiles.h"
#include "synth/Generator.h"
#include "synth/Level.h"
#include "synth/SignalSource.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"
#include "wavfile/WavExport.h"

namespace tessimar {
namespace {

using testing::ReadBytes;
using testing::ScratchFolder;
using testing::WriteBytes;
using Naming = wavfile::TemporaryFile::Naming;

const std::string kOld = "the old file, kept byte for byte\n";
std::vector<unsigned char> OldBytes() { return {kOld.begin(), kOld.end()}; }

// A slow sweep of 7.9 MB: long enough to be stopped while it is written.
wavfile::ExportResult ExportSlow(const std::filesystem::path& target,
                                 wavfile::ExportProgress* progress = nullptr) {
  Generator g;
  g.selection.speedMode = kSlow;
  g.selection.f1 = 300;
  g.selection.f2 = 3000;
  g.selection.leftGain = g.selection.rightGain = LevelToGain(20);
  g.selection.stepCount = 180;
  g.selection.stepMillis = 250;
  SetStartPhases(g);
  SourceOptions onePass;
  onePass.onePass = true;
  SignalSource source(g, nullptr, onePass);
  return wavfile::ExportSignal(source, source.endFrame(), target, progress);
}

// Tells the parent through a pipe that the export is under way, then waits for a signal.
class StallAndTell final : public wavfile::ExportProgress {
 public:
  explicit StallAndTell(int fd) : fd_(fd) {}
  bool Progress(int64_t, int64_t) override {
    const char c = 'x';
    if (::write(fd_, &c, 1) != 1) ::_exit(3);
    for (;;) ::pause();
  }

 private:
  int fd_;
};

struct KilledCase {
  int signal;
  Naming naming;
};

// Every catchable signal that ends a process, sent while the file is being written: the process
// dies of that signal, no temporary file is left and the old target is untouched. The named
// file is seen in the folder until then; the unnamed one never is. SIGKILL cannot be caught: it
// leaves nothing only because the file has no name.
TEST(TemporaryFile, KilledMidWayLeavesNothing) {
  std::vector<KilledCase> cases;
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM,
                  SIGPROF, SIGXCPU, SIGABRT, SIGRTMIN + 2, SIGRTMAX}) {
    cases.push_back({sig, Naming::kUnnamedWhereAllowed});
    cases.push_back({sig, Naming::kNamed});
  }
  cases.push_back({SIGKILL, Naming::kUnnamedWhereAllowed});
  for (const KilledCase& c : cases) {
    const std::string what = std::string(strsignal(c.signal)) +
                             (c.naming == Naming::kNamed ? ", named file" : ", unnamed file");
    ScratchFolder dir;
    const auto target = dir / "out.wav";
    WriteBytes(target, kOld);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipeFds[0]);
      const struct rlimit noCore { 0, 0 };
      ::setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT and SIGABRT would dump one
      StallAndTell stall(pipeFds[1]);
      if (c.naming == Naming::kNamed) {
        wavfile::TemporaryFile temp(dir.path(), "out.wav", Naming::kNamed);
        if (temp.error() != 0 || temp.unnamed()) ::_exit(5);
        stall.Progress(0, 0);
      }
      ExportSlow(target, &stall);
      ::_exit(4);
    }
    ::close(pipeFds[1]);
    char byte = 0;
    ASSERT_EQ(::read(pipeFds[0], &byte, 1), 1) << what;
    ::close(pipeFds[0]);
    EXPECT_EQ(dir.Names().size(), c.naming == Naming::kNamed ? 2u : 1u) << what;
    ::kill(pid, c.signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << what;
    EXPECT_EQ(WTERMSIG(status), c.signal) << what;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.wav"}) << what;
    EXPECT_EQ(ReadBytes(target), OldBytes()) << what;
  }
}

struct NameCase {
  std::size_t length;  // bytes of the target's name
  bool existing;       // a file of that name is replaced
  Naming naming;
};

// The target's own name length is the only limit: a name as long as the file system takes
// (255 bytes here) is written new or replaced, through either form of temporary file, and
// nothing else stays in the folder; one byte more fails with the system's reason.
TEST(TemporaryFile, LongestNameIsTheOnlyLimit) {
  const long nameMax = ::pathconf("/tmp", _PC_NAME_MAX);
  ASSERT_GT(nameMax, 20);
  const auto longest = static_cast<std::size_t>(nameMax);
  const NameCase cases[] = {{longest, false, Naming::kUnnamedWhereAllowed},
                            {longest, true, Naming::kUnnamedWhereAllowed},
                            {longest, false, Naming::kNamed},
                            {longest, true, Naming::kNamed},
                            {longest - 11, true, Naming::kNamed},
                            {longest - 12, true, Naming::kNamed}};
  for (const NameCase& c : cases) {
    const std::string what = std::to_string(c.length) + (c.existing ? " replaced" : " new") +
                             (c.naming == Naming::kNamed ? ", named" : ", unnamed");
    ScratchFolder dir;
    const std::string name = std::string(c.length - 4, 'n') + ".wav";
    const auto target = dir / name;
    if (c.existing) WriteBytes(target, kOld);
    if (c.naming == Naming::kNamed) {
      wavfile::TemporaryFile temp(dir.path(), name, Naming::kNamed);
      ASSERT_EQ(temp.error(), 0) << what << ": " << std::strerror(temp.error());
      ASSERT_EQ(::write(temp.fd(), "new\n", 4), 4);
      EXPECT_EQ(temp.Replace(target), 0) << what;
      EXPECT_EQ(ReadBytes(target), (std::vector<unsigned char>{'n', 'e', 'w', '\n'})) << what;
    } else {
      const wavfile::ExportResult r = ExportSlow(target);
      EXPECT_TRUE(r.ok()) << what << ": " << r.message;
      EXPECT_EQ(std::filesystem::file_size(target), 7938000u + 136u) << what;
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{name}) << what;
  }

  ScratchFolder dir;
  const auto tooLong = dir / (std::string(longest + 1 - 4, 'n') + ".wav");
  const wavfile::ExportResult r = ExportSlow(tooLong);
  EXPECT_EQ(r.errorNumber, ENAMETOOLONG) << r.message;
  EXPECT_TRUE(dir.Names().empty());
}

// What SIGKILL leaves of a named file (no handler runs) is removed by the next temporary file of
// the same target, in either form, because no process holds its lock any more; while the
// process that writes it lives, another export of the target leaves it alone.
TEST(TemporaryFile, KilledNamedFileIsRemovedByTheNextExportOfTheTarget) {
  for (const Naming next : {Naming::kNamed, Naming::kUnnamedWhereAllowed}) {
    const std::string what = next == Naming::kNamed ? "named next" : "unnamed next";
    ScratchFolder dir;
    const auto target = dir / "out.wav";
    WriteBytes(target, kOld);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipeFds[0]);
      StallAndTell stall(pipeFds[1]);
      wavfile::TemporaryFile temp(dir.path(), "out.wav", Naming::kNamed);
      if (temp.error() != 0 || temp.unnamed()) ::_exit(5);
      stall.Progress(0, 0);
    }
    ::close(pipeFds[1]);
    char byte = 0;
    ASSERT_EQ(::read(pipeFds[0], &byte, 1), 1) << what;
    ::close(pipeFds[0]);
    const std::vector<std::string> writing = dir.Names();
    ASSERT_EQ(writing.size(), 2u) << what;
    {
      // Another export of the target while the first one writes: the first one's file stays.
      wavfile::TemporaryFile temp(dir.path(), "out.wav", next);
      ASSERT_EQ(temp.error(), 0) << what;
      for (const std::string& name : writing) EXPECT_TRUE(std::filesystem::exists(dir / name));
    }
    EXPECT_EQ(dir.Names(), writing) << what;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(dir.Names(), writing) << what << ": SIGKILL leaves the named file";
    {
      wavfile::TemporaryFile temp(dir.path(), "out.wav", next);
      ASSERT_EQ(temp.error(), 0) << what;
      ASSERT_EQ(::write(temp.fd(), "new\n", 4), 4);
      EXPECT_EQ(temp.Replace(target), 0) << what;
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.wav"}) << what;
    EXPECT_EQ(ReadBytes(target), (std::vector<unsigned char>{'n', 'e', 'w', '\n'})) << what;
  }
}

// Only this target's temporary names are looked at, only regular files among them are removed,
// and only when their lock is free; a FIFO under such a name is neither opened into a wait nor
// removed.
TEST(TemporaryFile, LeftoversRemovedAreThisTargetsUnheldFilesOnly) {
  ScratchFolder dir;
  const struct {
    const char* name;
    bool removed;
  } files[] = {
      {".out.wav.abc123.tmp", true},    {".out.wav.zz0099.tmp", true},
      {".out.wav.held00.tmp", false},  // a process holds its lock
      {".out.wav.ABC123.tmp", false},  // not the letters of a temporary name
      {".out.wav.abc12.tmp", false},    {".out.wav.abc1234.tmp", false},
      {".out.wav.abc123.tmpx", false},  {"out.wav.abc123.tmp", false},
      {".other.wav.abc123.tmp", false}, {".out.wa.abc123.tmp", false},
  };
  for (const auto& f : files) WriteBytes(dir / f.name, kOld);
  const int held = ::open((dir / ".out.wav.held00.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(::mkfifo((dir / ".out.wav.fifo00.tmp").c_str(), 0666), 0);
  ASSERT_EQ(::mkdir((dir / ".out.wav.dir000.tmp").c_str(), 0777), 0);
  WriteBytes(dir / "linked", kOld);
  std::filesystem::create_symlink(dir / "linked", dir / ".out.wav.link00.tmp");
  {
    wavfile::TemporaryFile temp(dir.path(), "out.wav", Naming::kNamed);
    ASSERT_EQ(temp.error(), 0);
  }
  ::close(held);
  for (const auto& f : files)
    EXPECT_EQ(std::filesystem::exists(dir / f.name), !f.removed) << f.name;
  for (const char* kept :
       {".out.wav.fifo00.tmp", ".out.wav.dir000.tmp", ".out.wav.link00.tmp", "linked"}) {
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir / kept))) << kept;
  }
}

// The named form's signals are handled only while it exists; SIGXFSZ is ignored meanwhile and
// back to what it was afterwards.
TEST(TemporaryFile, DispositionsOnlyWhileItExists) {
  ScratchFolder dir;
  struct sigaction before {};
  ::sigaction(SIGUSR1, nullptr, &before);
  struct sigaction fileSizeBefore {};
  ::sigaction(SIGXFSZ, nullptr, &fileSizeBefore);
  {
    wavfile::TemporaryFile temp(dir.path(), "a.wav", Naming::kNamed);
    struct sigaction during {};
    ::sigaction(SIGUSR1, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
    ::sigaction(SIGXFSZ, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
  }
  struct sigaction after {};
  ::sigaction(SIGUSR1, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  ::sigaction(SIGXFSZ, nullptr, &after);
  EXPECT_EQ(after.sa_handler, fileSizeBefore.sa_handler);
  EXPECT_TRUE(dir.Names().empty());
}

}  // namespace
}  // namespace tessimar
