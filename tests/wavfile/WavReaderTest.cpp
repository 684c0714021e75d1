// SPDX-License-Identifier: GPL-3.0-or-later
// The reader against files the writer makes (with and without a description), damaged copies of
// them, and a bounded, repeatable mutation loop that must never read outside the bytes (run
// under the address and undefined-behaviour sanitizers in the sanitizer tree).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "WavTestFiles.h"
#include "wavfile/SignalDescription.h"
#include "wavfile/WavReader.h"
#include "wavfile/WavWriter.h"

namespace tessimar::wavfile {
namespace {

using tessimar::testing::ReadBytes;
using tessimar::testing::ScratchFolder;

// A small described file: 1000 frames of a ramp, three cues (one with an odd-length label),
// a loop and a comment.
std::string DescribedFile(const ScratchFolder& dir, const SignalDescription* d) {
  const auto path = dir / (d != nullptr ? "described.wav" : "plain.wav");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  WavWriter w(fd);
  EXPECT_TRUE(w.Begin());
  // The 16-bit values i x 7, little-endian.
  std::vector<unsigned char> samples;
  for (uint32_t i = 0; i < 2000; ++i) {
    const auto v = static_cast<uint16_t>(i * 7);
    samples.push_back(static_cast<unsigned char>(v & 0xFF));
    samples.push_back(static_cast<unsigned char>(v >> 8));
  }
  EXPECT_TRUE(w.Write(samples.data(), samples.size()));
  EXPECT_TRUE(w.Finish("2024-03-09", SoftwareText(), d));
  ::close(fd);
  const std::vector<unsigned char> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

SignalDescription Sample() {
  SignalDescription d;
  d.cues = {{0, "block start"}, {250, "1000.000 Hz"}, {999, "phase +45\u00B0"}};
  d.loop = LoopRange{0, 999};
  d.comment = "tessimar export x.wav --speed slow";
  return d;
}

uint32_t Le32(const std::string& s, std::size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}
void SetLe32(std::string& s, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

TEST(WavReader, ReadsBackWhatTheWriterDescribed) {
  ScratchFolder dir;
  const SignalDescription d = Sample();
  const std::string bytes = DescribedFile(dir, &d);
  WavFileInfo w;
  ASSERT_EQ(ReadWavBytes(bytes, w), "");
  EXPECT_EQ(w.format.formatTag, 1);
  EXPECT_EQ(w.format.channels, 2);
  EXPECT_EQ(w.format.sampleRate, 44100u);
  EXPECT_EQ(w.format.bitsPerSample, 16);
  EXPECT_EQ(w.frames, 1000);
  EXPECT_EQ(w.dataOffset, 44);
  ASSERT_EQ(w.cues.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(w.cues[i].id, i + 1);
    EXPECT_EQ(w.cues[i].frame, d.cues[i].frame);
    EXPECT_EQ(w.cues[i].label, d.cues[i].label);
  }
  ASSERT_EQ(w.loops.size(), 1u);
  EXPECT_EQ(w.loops[0].type, 0u);
  EXPECT_EQ(w.loops[0].startFrame, 0u);
  EXPECT_EQ(w.loops[0].endFrame, 999u);
  EXPECT_EQ(w.Info("ICRD"), "2024-03-09");
  EXPECT_EQ(w.Info("ISFT"), SoftwareText());
  EXPECT_EQ(w.Info("ICMT"), d.comment);
  const std::vector<std::string> order = {"fmt ", "data", "cue ", "LIST", "smpl", "LIST"};
  EXPECT_EQ(w.chunks, order);
}

// Outside the default format: the extensible header's sub-format (integer or float), the rate
// and the described frames read back; the smpl period follows the rate.
TEST(WavReader, ReadsOtherFormatsAndTheirDescriptions) {
  const struct {
    SignalFormat format;
    bool floatingPoint;
    uint32_t periodNs;
  } cases[] = {
      {{96000, SampleEncoding::kS24, OscillatorKind::kPrecise}, false, 10416},
      {{192000, SampleEncoding::kF32, OscillatorKind::kPrecise}, true, 5208},
      {{48000, SampleEncoding::kS16, OscillatorKind::kPrecise}, false, 20833},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FormatCaption(c.format));
    ScratchFolder dir;
    const auto path = dir / "format.wav";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    WavWriter writer(fd, c.format);
    ASSERT_TRUE(writer.Begin());
    const std::vector<unsigned char> frames(
        static_cast<std::size_t>(1000 * BytesPerFrame(c.format)));
    ASSERT_TRUE(writer.Write(frames.data(), frames.size()));
    const SignalDescription d = Sample();
    ASSERT_TRUE(writer.Finish("2024-03-09", SoftwareText(), &d));
    ::close(fd);
    const std::vector<unsigned char> bytes = ReadBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    WavFileInfo w;
    ASSERT_EQ(ReadWavBytes(text, w), "");
    EXPECT_EQ(w.format.sampleRate, static_cast<uint32_t>(c.format.sampleRate));
    EXPECT_EQ(w.format.bitsPerSample, ValidBits(c.format.encoding));
    EXPECT_EQ(w.format.floatSamples, c.floatingPoint);
    EXPECT_EQ(w.frames, 1000);
    ASSERT_EQ(w.cues.size(), 3u);
    EXPECT_EQ(w.cues[2].frame, 999u);
    EXPECT_EQ(w.cues[2].label, d.cues[2].label);
    ASSERT_EQ(w.loops.size(), 1u);
    EXPECT_EQ(w.loops[0].endFrame, 999u);
    const std::size_t smpl = text.find("smpl");
    ASSERT_NE(smpl, std::string::npos);
    EXPECT_EQ(Le32(text, smpl + 16), c.periodNs);
  }
}

TEST(WavReader, WithoutADescriptionTheLayoutIsTheUsualOne) {
  ScratchFolder dir;
  const std::string plain = DescribedFile(dir, nullptr);
  SignalDescription empty;  // nothing to say: the same bytes as no description
  ScratchFolder dir2;
  EXPECT_EQ(DescribedFile(dir2, &empty), plain);
  WavFileInfo w;
  ASSERT_EQ(ReadWavBytes(plain, w), "");
  EXPECT_TRUE(w.cues.empty());
  EXPECT_TRUE(w.loops.empty());
  EXPECT_EQ(plain.size(),
            84u + 4000u + SoftwareText().size() + 1 + ((SoftwareText().size() + 1) % 2));
}

struct Damage {
  const char* name;
  void (*apply)(std::string& bytes);
  const char* error;  // a part of the expected message
};

// Byte offsets in the described file: data at 36 (4000 bytes), cue chunk at 4044.
const Damage kDamages[] = {
    {"empty file", [](std::string& b) { b.clear(); }, "not a RIFF/WAVE file: 0 bytes"},
    {"not RIFF", [](std::string& b) { b.replace(0, 4, "RIFX"); }, "not a RIFF/WAVE file"},
    {"cut inside the data", [](std::string& b) { b.resize(1000); },
     "chunk \"data\" at byte 36: 4000 bytes run past the end of the file (1000 bytes)"},
    {"cut inside a chunk header", [](std::string& b) { b.resize(4044 + 5); },
     "chunk header at byte 4044 cut short"},
    {"RIFF size past the end", [](std::string& b) { SetLe32(b, 4, Le32(b, 4) + 100); },
     "RIFF size"},
    {"cue size past the end", [](std::string& b) { SetLe32(b, 4048, 0x7FFFFFF0); },
     "chunk \"cue \" at byte 4044: 2147483632 bytes run past the end"},
    {"data longer than the file", [](std::string& b) { SetLe32(b, 40, 0xFFFFFFF0); },
     "chunk \"data\" at byte 36: 4294967280 bytes run past the end"},
    {"odd size without the pad byte",
     [](std::string& b) {
       b += std::string("junk\x03\x00\x00\x00xyz", 11);
       SetLe32(b, 4, static_cast<uint32_t>(b.size() - 8));
     },
     "odd size 3 without its pad byte"},
    {"cue count larger than its chunk", [](std::string& b) { SetLe32(b, 4052, 1000000); },
     "1000000 cues do not fit"},
    {"not PCM", [](std::string& b) { b[20] = 2; },
     "not integer PCM or float samples (format tag 2)"},
    {"float of 16 bits", [](std::string& b) { b[20] = 3; }, "float samples of 16 bits (32 or 64"},
    {"label size past its list",
     [](std::string& b) {
       const std::size_t adtl = b.find("adtl");
       SetLe32(b, adtl + 8, 5000);
     },
     "run past the end of its list"},
};

TEST(WavReader, DamagedFilesGiveOneClearError) {
  ScratchFolder dir;
  const SignalDescription d = Sample();
  const std::string good = DescribedFile(dir, &d);
  ASSERT_EQ(good.substr(4044, 4), "cue ");
  for (const Damage& damage : kDamages) {
    std::string bytes = good;
    damage.apply(bytes);
    WavFileInfo w;
    const std::string error = ReadWavBytes(bytes, w);
    EXPECT_NE(error.find(damage.error), std::string::npos)
        << damage.name << ": got \"" << error << "\"";
    // The same error through a real file.
    const auto path = dir / "damaged.wav";
    tessimar::testing::WriteBytes(path, bytes);
    WavFileInfo fromFile;
    EXPECT_EQ(ReadWavFile(path, fromFile), error) << damage.name;
  }
}

// 4000 mutants of the described file: random bytes overwritten, size fields set to edge values,
// the file cut at random lengths. Every one is either refused with a message or read into
// values that lie inside the bytes; the sanitizers catch any read outside them.
TEST(WavReader, MutatedFilesNeverReadOutsideTheirBytes) {
  ScratchFolder dir;
  const SignalDescription d = Sample();
  const std::string good = DescribedFile(dir, &d);
  std::mt19937 random(20240309);  // fixed: the same mutants every run
  const std::vector<std::size_t> sizeFields = {4, 16, 40, 4048, 4052};
  const uint32_t edges[] = {0, 1, 3, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFF0, 24, 36};
  int refused = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string bytes = good;
    const int kind = static_cast<int>(random() % 3);
    if (kind == 0) {
      const int n = 1 + static_cast<int>(random() % 8);
      for (int i = 0; i < n; ++i) {
        bytes[random() % bytes.size()] = static_cast<char>(random() & 0xFF);
      }
    } else if (kind == 1) {
      // A size field: the fixed ones, or any 4 bytes after a chunk id in the metadata.
      std::size_t at = sizeFields[random() % sizeFields.size()];
      if (random() % 2 == 0) at = 4040 + random() % (bytes.size() - 4044);
      SetLe32(bytes, at, edges[random() % std::size(edges)]);
    } else {
      bytes.resize(random() % bytes.size());
    }
    WavFileInfo w;
    const std::string error = ReadWavBytes(bytes, w);
    if (!error.empty()) {
      ++refused;
      continue;
    }
    EXPECT_LE(w.dataOffset + w.dataBytes, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(w.frames * w.format.blockAlign, w.dataBytes);
  }
  EXPECT_GT(refused, 0);
}

// The samples of one file converted by sox into each encoding the reader takes (sox writes
// integers above 16 bits as WAVE_FORMAT_EXTENSIBLE unless told "wavpcm", floats with tag 3),
// read back as the 16-bit values they came from.
TEST(WavReader, ReadsTheSamplesOfEveryEncodingSoxWrites) {
  ScratchFolder dir;
  const std::string source = DescribedFile(dir, nullptr);
  const auto sourcePath = dir / "plain.wav";
  struct Case {
    const char* name;
    const char* soxArgs;
    uint16_t tag;
    uint16_t bits;
    bool floatSamples;
    float tolerance;
  };
  const Case cases[] = {
      {"24-bit", "-t wav -b 24", 0xFFFE, 24, false, 0.0F},
      {"24-bit-plain", "-t wavpcm -b 24", 1, 24, false, 0.0F},
      {"32-bit", "-t wav -b 32", 0xFFFE, 32, false, 0.0F},
      {"float-32", "-t wav -e floating-point -b 32", 3, 32, true, 0.0F},
      {"float-64", "-t wav -e floating-point -b 64", 3, 64, true, 0.0F},
      {"16-bit", "-t wav -b 16", 1, 16, false, 0.0F},
      {"8-bit", "-t wav -b 8 -D", 1, 8, false, 1.0F / 128.0F},
  };
  WavFileInfo plain;
  ASSERT_EQ(ReadWavFile(sourcePath, plain), "");
  std::vector<float> expected;
  ASSERT_EQ(ReadWavSamples(sourcePath, plain, 0, plain.frames, expected), "");
  ASSERT_EQ(expected.size(), 2000u);
  EXPECT_EQ(expected[3], 21.0F / 32768.0F);
  for (const Case& c : cases) {
    const auto path = dir / (std::string(c.name) + ".wav");
    const std::string command =
        "sox " + sourcePath.string() + " " + c.soxArgs + " " + path.string() + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    WavFileInfo w;
    ASSERT_EQ(ReadWavFile(path, w), "") << c.name;
    EXPECT_EQ(w.format.formatTag, c.tag) << c.name;
    EXPECT_EQ(w.format.bitsPerSample, c.bits) << c.name;
    EXPECT_EQ(w.format.floatSamples, c.floatSamples) << c.name;
    ASSERT_EQ(w.frames, 1000) << c.name;
    std::vector<float> samples;
    ASSERT_EQ(ReadWavSamples(path, w, 0, w.frames, samples), "") << c.name;
    ASSERT_EQ(samples.size(), expected.size()) << c.name;
    float worst = 0.0F;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      worst = std::max(worst, std::fabs(samples[i] - expected[i]));
    }
    EXPECT_LE(worst, c.tolerance) << c.name;
    // A stretch from inside, and one running past the end (cut there).
    std::vector<float> part;
    ASSERT_EQ(ReadWavSamples(path, w, 990, 50, part), "") << c.name;
    ASSERT_EQ(part.size(), 20u) << c.name;
    EXPECT_NEAR(part[0], expected[1980], c.tolerance) << c.name;
  }
}

TEST(WavReader, SamplesOfAFileShortenedSinceItWasReadAreRefused) {
  ScratchFolder dir;
  const std::string bytes = DescribedFile(dir, nullptr);
  const auto path = dir / "plain.wav";
  WavFileInfo w;
  ASSERT_EQ(ReadWavFile(path, w), "");
  tessimar::testing::WriteBytes(path, bytes.substr(0, 1000));
  std::vector<float> samples;
  EXPECT_NE(ReadWavSamples(path, w, 0, w.frames, samples).find("shorter"), std::string::npos);
  EXPECT_NE(ReadWavSamples(path, w, 2000, 1, samples), "");
}

// A file put in place of the one read, when it is not a regular file, is refused by name for
// what it is before a read: here a FIFO (held open at both ends by the test, so that nothing can
// block) and a directory. The messages leave the path to the caller.
TEST(WavReader, SamplesFromWhatIsNoLongerARegularFileAreRefused) {
  ScratchFolder dir;
  (void)DescribedFile(dir, nullptr);
  const auto path = dir / "plain.wav";
  WavFileInfo w;
  ASSERT_EQ(ReadWavFile(path, w), "");
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const int both = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(both, 0);
  std::vector<float> samples;
  EXPECT_EQ(ReadWavSamples(path, w, 0, w.frames, samples), "not a regular file (a FIFO)");
  WavFileInfo again;
  EXPECT_EQ(ReadWavFile(path, again), "not a regular file (a FIFO)");
  ::close(both);
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  EXPECT_EQ(ReadWavSamples(path, w, 0, w.frames, samples), "not a regular file (a directory)");
  EXPECT_EQ(ReadWavFile(path, again), "not a regular file (a directory)");
  ASSERT_EQ(::rmdir(path.c_str()), 0);
  EXPECT_EQ(ReadWavFile(path, again), "No such file or directory");
}

}  // namespace
}  // namespace tessimar::wavfile
