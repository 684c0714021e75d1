// SPDX-License-Identifier: GPL-3.0-or-later
// What an export does to the disk when it fails, is cancelled or is killed: the target is
// replaced whole or not at all, and no temporary file stays behind.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChildReport.h"
#include "WavTestFiles.h"
#include "synth/Generator.h"
#include "synth/Level.h"
#include "synth/SignalSource.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"
#include "wavfile/BlockWriter.h"
#include "wavfile/WavExport.h"
#include "wavfile/WavWriter.h"

namespace tessimar {
namespace {

using testing::ModeOf;
using testing::ReadBytes;
using testing::ScratchFolder;
using testing::WriteBytes;

const std::string kOldContent = "old contents that must survive, byte for byte\n";

std::vector<unsigned char> OldBytes() { return {kOldContent.begin(), kOldContent.end()}; }

void SetUp(Generator& g, SpeedMode code) {
  g.selection.speedMode = code;
  g.selection.f1 = 300;
  g.selection.f2 = 3000;
  g.selection.leftGain = g.selection.rightGain = LevelToGain(20);
  g.selection.stepCount = 180;
  g.selection.stepMillis = 250;
  SetStartPhases(g);
}

// One pass of g's signal into target, as Save As writes it.
wavfile::ExportResult ExportPass(Generator& g, const std::filesystem::path& target,
                                 wavfile::ExportProgress* progress) {
  SourceOptions onePass;
  onePass.onePass = true;
  SignalSource source(g, nullptr, onePass);
  return wavfile::ExportSignal(source, source.endFrame(), target, progress);
}

wavfile::ExportResult Export(const std::filesystem::path& target, SpeedMode code = kFastStepped,
                             wavfile::ExportProgress* progress = nullptr) {
  Generator g;
  SetUp(g, code);
  return ExportPass(g, target, progress);
}

struct RefusedCase {
  const char* name;
  int errorNumber;
};

// Targets that cannot be written: the error value carries errno and its text, and nothing is
// left in the folder.
TEST(WavExportSafety, RefusedTargetsGiveTheSystemsReason) {
  const RefusedCase cases[] = {{"missing folder", ENOENT},
                               {"path through a file", ENOTDIR},
                               {"target is a directory", EISDIR},
                               {"folder given with a trailing slash", EISDIR}};
  for (const RefusedCase& c : cases) {
    ScratchFolder dir;
    WriteBytes(dir / "plain", kOldContent);
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::path target;
    const std::string name = c.name;
    if (name == "missing folder") target = dir / "nowhere/out.wav";
    if (name == "path through a file") target = dir / "plain/out.wav";
    if (name == "target is a directory") target = dir / "sub";
    if (name == "folder given with a trailing slash") target = dir.path().string() + "/sub/";

    const wavfile::ExportResult r = Export(target);
    EXPECT_EQ(r.status, wavfile::ExportResult::Status::kFailed) << c.name;
    EXPECT_EQ(r.errorNumber, c.errorNumber) << c.name;
    EXPECT_EQ(r.reason, std::strerror(c.errorNumber)) << c.name;
    EXPECT_NE(r.message.find(target.string()), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(r.reason), std::string::npos) << r.message;
    EXPECT_EQ(r.message.find('\n'), std::string::npos) << r.message;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"plain", "sub"})) << c.name;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "sub")) << c.name;
    EXPECT_EQ(ReadBytes(dir / "plain"), OldBytes());
  }
}

// Runs body in a child process and returns its wait status.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(99);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

constexpr uid_t kNobody = 65534;  // nobody / nogroup

struct UnwritableCase {
  const char* name;
  bool existing;      // a file is there already
  mode_t targetMode;  // its mode (owned by the folder's owner)
};

// A folder the exporting user may read but not write: an export is refused with EACCES and
// "Permission denied", leaves no file and no temporary file, and an existing target keeps its
// bytes even when the user could write that file in place. The export runs in a child process as
// an unprivileged user: as nobody (uid and gid 65534) when the tests run as root, who may write
// anywhere; otherwise as the user itself, with the folder made read-only.
TEST(WavExportSafety, FolderWithoutWriteRight) {
  const UnwritableCase cases[] = {{"new file", false, 0644},
                                  {"replacing a file the user may only read", true, 0644},
                                  {"replacing a file the user may write", true, 0666}};
  const bool root = ::geteuid() == 0;
  for (const UnwritableCase& c : cases) {
    ScratchFolder dir;
    const auto target = dir / "out.wav";
    if (c.existing) {
      WriteBytes(target, kOldContent);
      ASSERT_EQ(::chmod(target.c_str(), c.targetMode), 0);
    }
    // root: the owner's folder, open to others for reading only; else not writable by its owner.
    ASSERT_EQ(::chmod(dir.path().c_str(), root ? 0755 : 0555), 0);
    const std::vector<std::string> before = dir.Names();

    const testing::ChildReport child = testing::ReportFromChild([&] {
      std::string report;
      if (root &&
          (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
        report = std::string("cannot become nobody: ") + std::strerror(errno);
      } else if (::access(dir.path().c_str(), X_OK) != 0) {
        report = "the folder cannot be reached";  // the refusal must come from the write right
      } else if (::access(dir.path().c_str(), W_OK) == 0 || errno != EACCES) {
        report = "the folder is writable for this user";
      } else if (c.existing && ::access(target.c_str(), R_OK) != 0) {
        report = "the target cannot be read";
      } else {
        const wavfile::ExportResult r = Export(target);
        report = std::to_string(static_cast<int>(r.status)) + "\n" + std::to_string(r.errorNumber) +
                 "\n" + r.reason + "\n" + r.message;
      }
      return report;
    });
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << c.name;
    const std::string& report = child.text;
    const std::string failed =
        std::to_string(static_cast<int>(wavfile::ExportResult::Status::kFailed));
    EXPECT_EQ(report, failed + "\n" + std::to_string(EACCES) + "\nPermission denied\n" +
                          "cannot write " + target.string() + ": Permission denied")
        << c.name;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
    EXPECT_EQ(dir.Names(), before) << c.name;
    if (c.existing) {
      EXPECT_EQ(ReadBytes(target), OldBytes()) << c.name;
      EXPECT_EQ(ModeOf(target), c.targetMode) << c.name;
    }
  }
}

// A full disk, made with a file size limit: the write fails with EFBIG (SIGXFSZ ignored), the
// existing target keeps its bytes and the temporary file is gone.
TEST(WavExportSafety, FullDiskLeavesTheOldFile) {
  ScratchFolder dir;
  const auto target = dir / "out.wav";
  WriteBytes(target, kOldContent);
  const int status = InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
      100000, 100000
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const wavfile::ExportResult r = Export(target, kFastStepped);
    const bool right = r.status == wavfile::ExportResult::Status::kFailed &&
                       r.errorNumber == EFBIG && r.reason == std::strerror(EFBIG);
    ::_exit(right ? 0 : 1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.wav"});
  EXPECT_EQ(ReadBytes(target), OldBytes());
}

// A write that fails on the writer's thread while the caller asks for room to compute into: the
// refusal of that room keeps the write's reason, so an export stopped there says "File too
// large", not a failure with no cause. The room is asked for until it is refused, so it is
// always Reserve that meets the failure first.
TEST(WavExportSafety, RoomRefusedAfterAFailedWriteKeepsTheReason) {
  ScratchFolder dir;
  const auto target = dir / "limited.wav";
  const int status = InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit { 100000, 100000 };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) ::_exit(3);
    wavfile::WavWriter writer(fd, SignalFormat{});
    if (!writer.Begin()) ::_exit(3);
    // Past the limit but less than a block, so nothing is written yet; then room for a whole
    // block, which hands the first one to the writer thread (the room is given: the failure
    // cannot have happened before the hand-on).
    const std::vector<unsigned char> bytes(200000);
    if (!writer.Write(bytes.data(), bytes.size())) ::_exit(3);
    if (writer.Reserve(wavfile::BlockWriter::kBlockBytes) == nullptr) ::_exit(3);
    unsigned char* room = nullptr;
    for (int i = 0; i < 5000 && (room = writer.Reserve(16)) != nullptr; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (room != nullptr) ::_exit(4);  // the write never failed
    ::_exit(writer.failed() && writer.errorNumber() == EFBIG ? 0 : 1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: refused without the reason, 3: set-up, 4: no failure";
}

class CancelAfter final : public wavfile::ExportProgress {
 public:
  explicit CancelAfter(int calls) : left_(calls) {}
  bool Progress(int64_t done, int64_t total) override {
    lastDone = done;
    lastTotal = total;
    return --left_ > 0;
  }
  int64_t lastDone = 0;
  int64_t lastTotal = 0;

 private:
  int left_;
};

// A cancel from the progress report stops the writer at once; the old file stays.
TEST(WavExportSafety, CancelLeavesTheOldFile) {
  ScratchFolder dir;
  const auto target = dir / "out.wav";
  WriteBytes(target, kOldContent);
  CancelAfter cancel(3);
  const wavfile::ExportResult r = Export(target, kSlow, &cancel);
  EXPECT_EQ(r.status, wavfile::ExportResult::Status::kCancelled);
  EXPECT_EQ(cancel.lastDone, 3 * 44100);  // three 250 ms steps, then no more writes
  EXPECT_EQ(cancel.lastTotal, 7938000);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.wav"});
  EXPECT_EQ(ReadBytes(target), OldBytes());
}

// A replaced file keeps its permission bits; a new one gets 0666 less the umask.
TEST(WavExportSafety, PermissionsKeptOrFromTheUmask) {
  ScratchFolder dir;
  for (mode_t mode : {0640, 0600, 0604, 0755}) {
    const auto target = dir / "kept.wav";
    WriteBytes(target, kOldContent);
    ::chmod(target.c_str(), mode);
    ASSERT_TRUE(Export(target).ok());
    EXPECT_EQ(ModeOf(target), mode);
    EXPECT_EQ(std::filesystem::file_size(target), 229320u + 136u);
  }
  for (mode_t mask : {022, 077, 002}) {
    const mode_t old = ::umask(mask);
    const auto target = dir / ("new" + std::to_string(mask) + ".wav");
    const bool ok = Export(target).ok();
    ::umask(old);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ModeOf(target), 0666 & ~mask);
  }
}

struct LinkCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> links;  // link name, what it holds
  bool realExists;                                         // "real/real.wav" is there before
  const char* target;                                      // what the export is given
  int errorNumber;                                         // 0: written
};

// Written through symbolic links as an editor does: the file at the end of the links is
// replaced, or created when it does not exist yet, and every link stays a link. A loop of links
// or a link to a folder is refused with the system's reason, and nothing is written.
TEST(WavExportSafety, WrittenThroughSymbolicLinks) {
  const LinkCase cases[] = {
      {"link to a file", {{"link.wav", "real/real.wav"}}, true, "link.wav", 0},
      {"dangling link", {{"link.wav", "real/real.wav"}}, false, "link.wav", 0},
      {"absolute link", {{"link.wav", "@/real/real.wav"}}, true, "link.wav", 0},
      {"link in a folder, relative to it",
       {{"sub", "real"}, {"real/in.wav", "real.wav"}},
       false,
       "sub/in.wav",
       0},
      {"chain of links", {{"a.wav", "b.wav"}, {"b.wav", "real/real.wav"}}, true, "a.wav", 0},
      {"loop of links", {{"a.wav", "b.wav"}, {"b.wav", "a.wav"}}, false, "a.wav", ELOOP},
      {"link to a folder", {{"link.wav", "real"}}, false, "link.wav", EISDIR},
  };
  for (const LinkCase& c : cases) {
    ScratchFolder dir;
    std::filesystem::create_directory(dir / "real");
    if (c.realExists) WriteBytes(dir / "real/real.wav", kOldContent);
    for (const auto& [link, to] : c.links) {
      const std::string resolved = to.rfind('@', 0) == 0 ? dir.path().string() + to.substr(1) : to;
      std::filesystem::create_symlink(resolved, dir / link);
    }
    const wavfile::ExportResult r = Export(dir / c.target);
    EXPECT_EQ(r.errorNumber, c.errorNumber) << c.name << ": " << r.message;
    for (const auto& [link, to] : c.links) {
      EXPECT_TRUE(std::filesystem::is_symlink(dir / link)) << c.name << ": " << link;
    }
    if (c.errorNumber == 0) {
      EXPECT_EQ(std::filesystem::file_size(dir / "real/real.wav"), 229320u + 136u) << c.name;
    } else {
      EXPECT_EQ(std::filesystem::exists(dir / "real/real.wav"), c.realExists) << c.name;
    }
    std::vector<std::string> names = dir.Names();
    std::vector<std::string> inReal;
    for (const auto& e : std::filesystem::directory_iterator(dir / "real")) {
      inReal.push_back(e.path().filename().string());
    }
    std::sort(inReal.begin(), inReal.end());
    std::vector<std::string> wantReal;
    if (c.errorNumber == 0 || c.realExists) wantReal.push_back("real.wav");
    for (const auto& [link, to] : c.links) {
      if (link.rfind("real/", 0) == 0) wantReal.push_back(link.substr(5));
    }
    std::sort(wantReal.begin(), wantReal.end());
    EXPECT_EQ(inReal, wantReal) << c.name << ": nothing but the file and the links";
    EXPECT_EQ(names.size(),
              1 + std::count_if(c.links.begin(), c.links.end(),
                                [](const auto& l) { return l.first.rfind("real/", 0) != 0; }))
        << c.name;
  }
}

// Threads of this process now.
std::size_t ThreadCount() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Whether the process is back to `threads` within a second. A joined thread has finished, but
// the kernel may list it under /proc/self/task for a moment after the join returns; a thread
// still running never leaves the list.
bool BackToThreads(std::size_t threads) {
  for (int i = 0; i < 1000; ++i) {
    if (ThreadCount() == threads) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Generator settings of the longest plan: 2769 steps of 1300 ms, 634987080 data bytes.
void SetUpLongest(Generator& g) {
  SetUp(g, kSlow);
  g.selection.f1 = 20;
  g.selection.f2 = 20000;
  g.selection.stepCount = 2769;
  g.selection.stepMillis = 1300;
}

// An export stopped mid-way, by a cancel from its progress report (what Save As's Cancel does)
// or by a failed write (a file-size limit): the status says which, no file and no temporary file
// is left, and the writer thread is gone when the call returns. In a child process, whose only
// other thread would be the writer.
TEST(WavExportSafety, StoppedMidWayLeavesNothingAndJoinsTheWriter) {
  for (const bool byLimit : {false, true}) {
    ScratchFolder dir;
    const auto target = dir / "long.wav";
    const int status = InChild([&] {
      const std::size_t threads = ThreadCount();
      if (byLimit) {
        const struct rlimit limit { 40000000, 40000000 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      CancelAfter cancel(byLimit ? 1000000 : 60);  // 60 steps: 13.8 MB of 635
      Generator g;
      SetUpLongest(g);
      const wavfile::ExportResult r = ExportPass(g, target, &cancel);
      const bool right = byLimit ? r.status == wavfile::ExportResult::Status::kFailed &&
                                       r.errorNumber == EFBIG && r.reason == "File too large"
                                 : r.status == wavfile::ExportResult::Status::kCancelled &&
                                       cancel.lastDone == 60 * 229320;
      if (!right) ::_exit(1);
      ::_exit(BackToThreads(threads) ? 0 : 2);
    });
    ASSERT_TRUE(WIFEXITED(status)) << (byLimit ? "limit" : "cancel");
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << (byLimit ? "limit: status" : "cancel: status") << " (1: wrong result, 2: a thread left)";
    EXPECT_TRUE(dir.Names().empty()) << (byLimit ? "limit" : "cancel");
  }
}

// Written to a stream, the sizes go out first: bytes of another length than declared fail the
// export instead of making a file whose header lies.
TEST(WavExportSafety, StreamOfAnotherLengthFails) {
  ScratchFolder dir;
  const unsigned char samples[16] = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0};
  for (const int64_t declared : {int64_t{8}, int64_t{32}}) {
    const int fd = ::open((dir / "s.wav").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const wavfile::ExportResult r = wavfile::StreamWaveFile(
        fd, "the stream", declared,
        [&](wavfile::WavWriter& writer) { return writer.Write(samples, sizeof samples); }, nullptr);
    ::close(fd);
    EXPECT_EQ(r.status, wavfile::ExportResult::Status::kFailed) << declared;
    EXPECT_EQ(r.errorNumber, EIO) << declared;
    EXPECT_EQ(r.message, "cannot write the stream: " + r.reason);
  }
}

// The handlers exist only during an export, and a signal the process ignored stays ignored.
TEST(WavExportSafety, SignalHandlersRestoredAfterwards) {
  ScratchFolder dir;
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  ASSERT_TRUE(Export(dir / "a.wav").ok());
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(before.sa_handler, after.sa_handler);

  const int status = InChild([&] {
    ::signal(SIGINT, SIG_IGN);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) ::_exit(5);
    // Ignored SIGINT during the export: the raise below must not end the process.
    class RaiseInt final : public wavfile::ExportProgress {
     public:
      bool Progress(int64_t, int64_t) override {
        ::raise(SIGINT);
        return true;
      }
    } raiser;
    const bool ok = Export(dir / "b.wav", kFastStepped, &raiser).ok();
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    ::_exit(ok && now.sa_handler == SIG_IGN ? 0 : 1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tessimar
