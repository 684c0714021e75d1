// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads what a PCM or float WAV file says about itself, chunk by chunk, without reading the
// samples (ReadWavSamples reads them, as normalized floats):
// the format, the data chunk's place and length, the LIST/INFO texts, the cue points with their
// "adtl" labels and the "smpl" loops. Any writer's file: chunks it does not know are skipped.
//
// Every size is checked against the file's length before anything is read, so a damaged file
// gives an error text and never a read outside the file: a RIFF header that is not "RIFF"
// .. "WAVE", a chunk header cut short, a chunk whose size runs past the end of the RIFF chunk
// or the file (the data chunk included), an odd-sized chunk whose pad byte is missing, a format
// chunk that is short, neither integer PCM (8, 16, 24, 32 bits) nor float (32, 64 bits), a missing
// or second format or data chunk, a data chunk that is not whole frames, and cue, label or loop
// tables larger than their chunk.
//
// RF64 files (past 4 GiB: "RF64" in place of "RIFF") are read too: where their RIFF, data or
// another chunk's 32-bit size says 0xFFFFFFFF, the size is the one in the "ds64" chunk that
// must come first (its table of other chunks' sizes included). Refused: an RF64 file without
// ds64 or with ds64 elsewhere, a ds64 that is short or whose table or sizes run past the end,
// and 32-bit sizes or a frame count that disagree with what ds64 says.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessimar::wavfile {

struct WavFormat {
  uint16_t formatTag = 0;  // 1 PCM, 3 float; 0xFFFE extensible (with a PCM or float sub-format)
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t bytesPerSecond = 0;
  uint16_t blockAlign = 0;     // bytes per frame
  uint16_t bitsPerSample = 0;  // of each sample's container
  uint16_t validBits = 0;      // bits in use (extensible files may say fewer); else bitsPerSample
  bool floatSamples = false;   // IEEE float samples (tag 3 or the float sub-format)
};

struct WavCuePoint {
  uint32_t id = 0;
  uint32_t frame = 0;  // sample offset in the data chunk, in frames
  std::string label;   // from "labl" in LIST/adtl; empty when there is none
};

struct WavLoop {
  uint32_t type = 0;        // 0 forward, 1 alternating, 2 backward
  uint32_t startFrame = 0;  // first frame of the loop
  uint32_t endFrame = 0;    // last frame, inclusive
  uint32_t playCount = 0;   // 0: forever
};

struct WavFileInfo {
  WavFormat format;
  int64_t fileBytes = 0;
  int64_t dataOffset = 0;  // first sample byte
  int64_t dataBytes = 0;
  int64_t frames = 0;                                     // dataBytes / blockAlign
  bool rf64 = false;                                      // "RF64": the sizes from ds64
  std::vector<std::pair<std::string, std::string>> info;  // LIST/INFO: id ("ICRD"), text
  std::vector<WavCuePoint> cues;                          // in the order of the "cue " chunk
  std::vector<WavLoop> loops;                             // from "smpl"
  std::vector<std::string> chunks;                        // top-level chunk ids, in file order

  // The text of an INFO field, when there is one.
  std::optional<std::string> Info(std::string_view id) const;
};

// Empty on success (out filled in); otherwise one line saying what is wrong and where
// ("chunk \"data\" at byte 36: 229320 bytes run past the end of the file (1000 bytes)"), without
// the file's name: the caller names it. A path that is not a regular file is refused before any
// read ("not a regular file (a FIFO)"): a FIFO with no writer would block for ever.
std::string ReadWavFile(const std::filesystem::path& path, WavFileInfo& out);

// The same over bytes already in memory (the file's whole contents).
std::string ReadWavBytes(std::string_view bytes, WavFileInfo& out);

// Frames firstFrame .. firstFrame + frames - 1 (cut at the file's end) of the file info was read
// from, into out as interleaved floats in the file's channel order: integers over their
// container's full scale (-1 .. just below 1; 8-bit ones unsigned around 128), floats as
// stored. Empty on success, else one line without the file's name (a file shortened since, one
// that is no longer a regular file, a read error).
std::string ReadWavSamples(const std::filesystem::path& path, const WavFileInfo& info,
                           int64_t firstFrame, int64_t frames, std::vector<float>& out);

}  // namespace tessimar::wavfile
