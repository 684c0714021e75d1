// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of exported files, read back from disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "RenderedSignal.h"
#include "WavTestFiles.h"
#include "WideSweep.h"
#include "buildinfo/BuildInfo.h"
#include "synth/Generator.h"
#include "synth/Noise.h"
#include "synth/SignalSource.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"
#include "wavfile/WavExport.h"
#include "wavfile/WavWriter.h"

namespace tessimar {
namespace {

using testing::Le16;
using testing::Le32;
using testing::ReadBytes;
using testing::ScratchFolder;
using testing::Text;

// A started generator: wide range, log, -20 dB, de-click on, the given mode.
void StartedGenerator(Generator& g, SpeedMode code, int32_t stepMillis = 250) {
  testing::SetUpWideSweep(g, code);
  g.selection.stepCount = 180;
  g.selection.stepMillis = stepMillis;
  SetStartPhases(g);
}

// One pass, as Save As writes it.
SourceOptions OnePass() {
  SourceOptions o;
  o.onePass = true;
  return o;
}

// Sets SOURCE_DATE_EPOCH for one scope and puts the old value back.
class EpochScope {
 public:
  explicit EpochScope(const char* value) {
    // had_ keeps a variable that was set to an empty text apart from one that was not set at all.
    // The text is copied into old_ because the pointer from getenv may not survive the setenv or
    // unsetenv below.
    if (const char* old = std::getenv("SOURCE_DATE_EPOCH")) {
      had_ = true;
      old_ = old;
    }
    // A null value removes the variable for the scope, which is how the unset case is tested.
    if (value) {
      ::setenv("SOURCE_DATE_EPOCH", value, 1);
    } else {
      ::unsetenv("SOURCE_DATE_EPOCH");
    }
  }
  ~EpochScope() {
    if (had_) {
      ::setenv("SOURCE_DATE_EPOCH", old_.c_str(), 1);
    } else {
      ::unsetenv("SOURCE_DATE_EPOCH");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

struct LayoutCase {
  const char* name;
  SpeedMode code;
  int32_t stepMillis;
  // Expected size of the sample data: 4 bytes per frame, two channels of 16 bits.
  uint32_t dataBytes;
};

class WavLayout : public ::testing::TestWithParam<LayoutCase> {};

// Every field of the table, the data byte for byte what the signal source gives any other
// reader of one pass, and the sizes consistent with the file's length. A steady tone has no
// pass: its one-pass source ends at once and the file has an empty data chunk.
TEST_P(WavLayout, FieldsSizesAndSamples) {
  const LayoutCase c = GetParam();
  ScratchFolder dir;
  EpochScope epoch("1709942400");  // 2024-03-09 00:00:00 UTC
  const auto path = dir / "out.wav";

  SeedProgramNoise(7);
  Generator g;
  StartedGenerator(g, c.code, c.stepMillis);
  SignalSource source(g, nullptr, OnePass());
  EXPECT_EQ(source.endFrame() * 4, c.dataBytes);
  const wavfile::ExportResult r = wavfile::ExportSignal(source, source.endFrame(), path, nullptr);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.dataBytes, c.dataBytes);

  SeedProgramNoise(7);
  Generator reference;
  StartedGenerator(reference, c.code, c.stepMillis);
  const std::vector<unsigned char> samples = testing::RenderPass(reference).bytes;

  const std::vector<unsigned char> b = ReadBytes(path);
  const uint32_t d = c.dataBytes;
  const std::string software =
      std::string("Created by Quillmoor's Tessimar - ") + buildinfo::kWebSite;
  const uint32_t s = static_cast<uint32_t>(software.size() + 1);
  const uint32_t p = s & 1;
  ASSERT_EQ(b.size(), 84 + d + s + p);

  EXPECT_EQ(Text(b, 0, 4), "RIFF");
  EXPECT_EQ(Le32(b, 4), b.size() - 8);
  EXPECT_EQ(Le32(b, 4), 76 + d + s + p);
  EXPECT_EQ(Text(b, 8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(b, 16), 16u);
  EXPECT_EQ(Le16(b, 20), 1);
  EXPECT_EQ(Le16(b, 22), 2);
  EXPECT_EQ(Le32(b, 24), 44100u);
  EXPECT_EQ(Le32(b, 28), 176400u);
  EXPECT_EQ(Le16(b, 32), 4);
  EXPECT_EQ(Le16(b, 34), 16);
  EXPECT_EQ(Text(b, 36, 4), "data");
  EXPECT_EQ(Le32(b, 40), d);

  ASSERT_EQ(samples.size(), d);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    ASSERT_EQ(b[44 + i], samples[i]) << "byte " << i;
  }

  EXPECT_EQ(Text(b, 44 + d, 4), "LIST");
  EXPECT_EQ(Le32(b, 48 + d), 32 + s + p);
  EXPECT_EQ(Le32(b, 48 + d), b.size() - 52 - d);
  EXPECT_EQ(Text(b, 52 + d, 8), "INFOICRD");
  EXPECT_EQ(Le32(b, 60 + d), 11u);
  EXPECT_EQ(Text(b, 64 + d, 11), std::string("2024-03-09") + '\0');
  EXPECT_EQ(b[75 + d], 0) << "pad byte after the date";
  EXPECT_EQ(Text(b, 76 + d, 4), "ISFT");
  EXPECT_EQ(Le32(b, 80 + d), s);
  EXPECT_EQ(Text(b, 84 + d, s), software + '\0');
  if (p) {
    EXPECT_EQ(b.back(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryMode, WavLayout,
    ::testing::Values(LayoutCase{"FastStepped", kFastStepped, 250, 229320},
                      LayoutCase{"FastSmooth", kFastSmooth, 250, 229276},
                      LayoutCase{"WhiteNoise", kWhiteNoise, 250, 229320},
                      LayoutCase{"PinkNoise", kPinkNoise, 250, 229320},
                      LayoutCase{"Impulse", kImpulse, 250, 229320},
                      LayoutCase{"Slow180x250ms", kSlow, 250, 7938000},
                      LayoutCase{"SlowLoop180x27ms", kSlowLoop, 27, 180 * 1190 * 4},
                      LayoutCase{"ManualHasNoPass", kManual, 250, 0},
                      LayoutCase{"NoSweepHasNoPass", kNoSweep, 250, 0}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// 16-bit values as the writer takes them: two bytes each, little-endian.
std::vector<unsigned char> LittleEndian(const std::vector<int16_t>& values) {
  std::vector<unsigned char> bytes;
  for (const int16_t v : values) {
    const auto u = static_cast<uint16_t>(v);
    bytes.push_back(static_cast<unsigned char>(u & 0xFF));
    bytes.push_back(static_cast<unsigned char>(u >> 8));
  }
  return bytes;
}

// Writes one file directly with the writer and returns its bytes.
std::vector<unsigned char> WriteDirect(const ScratchFolder& dir, const std::vector<int16_t>& data,
                                       const std::string& software) {
  const auto path = dir / "direct.wav";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  wavfile::WavWriter w(fd);
  EXPECT_TRUE(w.Begin());
  const std::vector<unsigned char> bytes = LittleEndian(data);
  EXPECT_TRUE(w.Write(bytes.data(), bytes.size()));
  EXPECT_EQ(w.dataBytes(), static_cast<int64_t>(bytes.size()));
  EXPECT_TRUE(w.Finish("2001-02-03", software));
  EXPECT_FALSE(w.failed());
  ::close(fd);
  return ReadBytes(path);
}

// An odd software text size gets a pad byte that the list size counts; an even one gets none.
TEST(WavWriter, PadsOddChunksAndCountsThePadInTheList) {
  ScratchFolder dir;
  const std::vector<int16_t> data = {1, -1, 32767, -32768};
  // With the terminating zero these are 4 and 5 bytes, so only the second needs a pad.
  for (const char* software : {"abc", "abcd"}) {
    const auto b = WriteDirect(dir, data, software);
    const uint32_t d = 8;
    const uint32_t s = static_cast<uint32_t>(std::strlen(software) + 1);
    const uint32_t p = s & 1;
    ASSERT_EQ(b.size(), 84 + d + s + p) << software;
    EXPECT_EQ(Le32(b, 4), b.size() - 8);
    EXPECT_EQ(Le32(b, 48 + d), b.size() - 52 - d);
    EXPECT_EQ(Le32(b, 80 + d), s);
    EXPECT_EQ(Le16(b, 44), 1);
    EXPECT_EQ(Le16(b, 46), 0xFFFF);
    EXPECT_EQ(Le16(b, 48), 0x7FFF);
    EXPECT_EQ(Le16(b, 50), 0x8000);
    // Zero either way: the terminator for "abc", the pad for "abcd". The size checks above tell
    // the two apart.
    EXPECT_EQ(b.back(), 0);
  }
}

// Samples written in many small pieces, copied or computed in place in the room the writer
// reserves, give the same file as one write.
TEST(WavWriter, PiecewiseWritesEqualOneWrite) {
  ScratchFolder dir;
  std::vector<int16_t> data(2 * 1000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int16_t>(i * 37 - 20000);
  const auto whole = WriteDirect(dir, data, "x");
  const std::vector<unsigned char> bytes = LittleEndian(data);

  for (const bool inPlace : {false, true}) {
    const auto path = dir / "pieces.wav";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    wavfile::WavWriter w(fd);
    ASSERT_TRUE(w.Begin());
    for (std::size_t at = 0; at < bytes.size(); at += 12) {
      const std::size_t n = std::min<std::size_t>(12, bytes.size() - at);
      if (inPlace) {
        unsigned char* room = w.Reserve(n);
        ASSERT_NE(room, nullptr);
        std::memcpy(room, bytes.data() + at, n);
        ASSERT_TRUE(w.Write(room, n));
      } else {
        ASSERT_TRUE(w.Write(bytes.data() + at, n));
      }
    }
    EXPECT_EQ(w.dataBytes(), static_cast<int64_t>(bytes.size()));
    ASSERT_TRUE(w.Finish("2001-02-03", "x"));
    ::close(fd);
    EXPECT_EQ(ReadBytes(path), whole) << (inPlace ? "in place" : "copied");
  }
}

std::string LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::localtime_r(&now, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

// SOURCE_DATE_EPOCH counts only when it is a whole number; the day is taken in UTC.
TEST(CreationDate, SourceDateEpochOrLocalDate) {
  // The pairs around 86400 and 1709942400 sit on either side of a UTC midnight. 4102444800 does
  // not fit a signed 32-bit time, and "12x" shows that leading digits are not enough.
  const struct {
    const char* epoch;
    const char* date;  // nullptr: today's local date
  } cases[] = {
      {"0", "1970-01-01"},
      {"86399", "1970-01-01"},
      {"86400", "1970-01-02"},
      {"1709942400", "2024-03-09"},
      {"1709942399", "2024-03-08"},
      {"4102444800", "2100-01-01"},
      {"abc", nullptr},
      {"12x", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const auto& c : cases) {
    EpochScope epoch(c.epoch);
    const std::string expected = c.date ? c.date : LocalToday();
    EXPECT_EQ(wavfile::CreationDate(), expected) << (c.epoch ? c.epoch : "(unset)");
  }
}

// What a reader prints for a file: the first line of `command path`, or "" without the reader.
std::string ReaderSays(const std::string& command, const std::filesystem::path& path,
                       const std::string& line) {
  FILE* pipe = ::popen((command + " '" + path.string() + "' 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return {};
  std::string found;
  char text[512];
  while (std::fgets(text, sizeof text, pipe) != nullptr) {
    if (found.empty() && std::string(text).rfind(line, 0) == 0) found = text;
  }
  ::pclose(pipe);
  return found;
}

uint64_t Le64(const std::vector<unsigned char>& b, std::size_t at) {
  return Le32(b, at) | (uint64_t{Le32(b, at + 4)} << 32);
}

// Data a RIFF file cannot hold (an hour of float at 192 kHz) makes an RF64 file: "RF64", the
// 64-bit sizes in ds64 right after "WAVE", 0xFFFFFFFF in the 32-bit RIFF and data sizes; sox and
// libsndfile read it. Up to the bound the file is RIFF, byte for byte as before. The writer is
// told the data's size ahead, so a small file shows the layout.
TEST(WavWriter, DataBeyondARiffFileIsWrittenAsRf64WhichReadersRead) {
  ScratchFolder dir;
  const SignalFormat format{48000, SampleEncoding::kF32, OscillatorKind::kPrecise,
                            DitherKind::kNone};
  std::vector<float> samples(2 * 1000);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.001F * static_cast<float>(i % 500);
  const auto write = [&](const char* name, int64_t expected) {
    const auto path = dir / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    wavfile::WavWriter w(fd, format);
    EXPECT_TRUE(w.Begin(expected));
    EXPECT_TRUE(w.Write(reinterpret_cast<const unsigned char*>(samples.data()),
                        samples.size() * sizeof(float)));
    EXPECT_TRUE(w.Finish("2001-02-03", "x"));
    ::close(fd);
    return path;
  };
  const auto riffPath = write("riff.wav", wavfile::WavWriter::kMostRiffDataBytes);
  const auto rf64Path = write("rf64.wav", wavfile::WavWriter::kMostRiffDataBytes + 2);
  const std::vector<unsigned char> riff = ReadBytes(riffPath);
  const std::vector<unsigned char> b = ReadBytes(rf64Path);
  EXPECT_EQ(Text(riff, 0, 4), "RIFF");
  EXPECT_EQ(riff, ReadBytes(write("unknown.wav", 0)));  // the size not told: RIFF as before

  ASSERT_EQ(b.size(), riff.size() + 36);  // the ds64 chunk
  EXPECT_EQ(Text(b, 0, 4), "RF64");
  EXPECT_EQ(Le32(b, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Text(b, 8, 4), "WAVE");
  EXPECT_EQ(Text(b, 12, 4), "ds64");
  EXPECT_EQ(Le32(b, 16), 28u);
  EXPECT_EQ(Le64(b, 20), b.size() - 8);  // RIFF size
  EXPECT_EQ(Le64(b, 28), 8000u);         // data size
  EXPECT_EQ(Le64(b, 36), 1000u);         // frames
  EXPECT_EQ(Le32(b, 44), 0u);            // no table
  // Everything after ds64 is the RIFF file's layout ("fmt " at 12, "fact" at 60, "data" at 72),
  // the data chunk's size aside.
  constexpr std::ptrdiff_t kData = 72;
  EXPECT_EQ(Text(b, 48, 4), "fmt ");
  EXPECT_EQ(Text(b, kData + 36, 4), "data");
  EXPECT_EQ(Le32(b, kData + 40), 0xFFFFFFFFu);
  EXPECT_EQ(Le32(riff, kData + 4), 8000u);
  EXPECT_TRUE(std::equal(b.begin() + 48, b.begin() + kData + 36, riff.begin() + 12));
  EXPECT_TRUE(std::equal(b.begin() + kData + 44, b.end(), riff.begin() + kData + 8));

  for (const auto& [command, line] :
       {std::pair{std::string("sndfile-info"), std::string("Frames      : ")},
        std::pair{std::string("soxi -s"), std::string("")}}) {
    SCOPED_TRACE(command);
    const std::string said = ReaderSays(command, rf64Path, line);
    ASSERT_FALSE(said.empty()) << "no answer from " << command;
    EXPECT_EQ(said.substr(line.size()), "1000\n");
  }
}

}  // namespace
}  // namespace tessimar
