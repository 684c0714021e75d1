// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/MMErrorMessage.h"

#include <array>
#include <utility>

namespace tessimar::output {
namespace {

// Code and text; the constant names are those of the multimedia result codes.
constexpr std::array<std::pair<uint16_t, std::string_view>, 36> kTexts = {{
    {0, "no error"},                   // MMSYSERR_NOERROR
    {1, "unspecified error"},          // MMSYSERR_ERROR
    {2, "device ID out of range"},     // MMSYSERR_BADDEVICEID
    {3, "driver failed enable"},       // MMSYSERR_NOTENABLED
    {4, "device already allocated"},   // MMSYSERR_ALLOCATED
    {5, "device handle is invalid"},   // MMSYSERR_INVALHANDLE
    {6, "no device driver present"},   // MMSYSERR_NODRIVER
    {7, " memory allocation error"},   // MMSYSERR_NOMEM (the leading blank belongs to it)
    {8, "function isn't supported"},   // MMSYSERR_NOTSUPPORTED
    {9, "error value out of range"},   // MMSYSERR_BADERRNUM
    {10, "invalid flag passed"},       // MMSYSERR_INVALFLAG
    {11, "invalid parameter passed"},  // MMSYSERR_INVALPARAM
    {32, "unsupported wave format"},   // WAVERR_BADFORMAT
    {33, "still something playing"},   // WAVERR_STILLPLAYING
    {34, "header not prepared"},       // WAVERR_UNPREPARED
    {35, "device is synchronous"},     // WAVERR_SYNC
    {64, "header not prepared"},       // MIDIERR_UNPREPARED
    {65, "still something playing"},   // MIDIERR_STILLPLAYING
    {66, "no current map"},            // MIDIERR_NOMAP
    {67, "hardware is still busy"},    // MIDIERR_NOTREADY
    {68, "port no longer connected"},  // MIDIERR_NODEVICE
    {69, "invalid setup"},             // MIDIERR_INVALIDSETUP
    {97, "request not completed"},     // TIMERR_NOCANDO
    {129, "time struct size"},         // TIMERR_STRUCT
    {165, "bad parameters"},           // JOYERR_PARMS
    {166, "request not completed"},    // JOYERR_NOCANDO
    {167, "joystick is unplugged"},    // JOYERR_UNPLUGGED
    {257, "file not found"},           // MMIOERR_FILENOTFOUND
    {258, "out of memory"},            // MMIOERR_OUTOFMEMORY
    {259, "cannot open"},              // MMIOERR_CANNOTOPEN
    {260, "cannot close"},             // MMIOERR_CANNOTCLOSE
    {261, "cannot read"},              // MMIOERR_CANNOTREAD
    {262, "cannot write"},             // MMIOERR_CANNOTWRITE
    {263, "cannot seek"},              // MMIOERR_CANNOTSEEK
    {264, "cannot expand file"},       // MMIOERR_CANNOTEXPAND
    {265, "chunk not found"},          // MMIOERR_CHUNKNOTFOUND
}};
constexpr std::string_view kUnbuffered = "file is unbuffered";  // MMIOERR_UNBUFFERED, 266
constexpr std::string_view kUnknown = "invalid parameter passed to error translation routine!";

}  // namespace

std::string_view MMErrorMessage(uint32_t code) {
  const auto key = static_cast<uint16_t>(code);
  if (key == 266) return kUnbuffered;
  for (const auto& [c, text] : kTexts) {
    if (c == key) return text;
  }
  return kUnknown;
}

std::string OpenErrorText(uint32_t code, std::string_view detail, const OutputFormat& format) {
  std::string text;
  if (static_cast<uint16_t>(code) == kWaveBadFormat) {
    // The sample rate in kHz is written with a point: this program's messages are English.
    text = format == kDefaultOutputFormat
               ? std::string(
                     "Sorry, your sound card does not support\r\nstereo, 16-bit, 44.1KHz audio")
               : "Sorry, your sound card does not support\r\nstereo, " +
                     OutputFormatCaption(format) + " audio";
  } else {
    text = "Error opening waveform audio.\r";
    text += MMErrorMessage(code);
  }
  if (!detail.empty()) {
    text += '\r';
    text += detail;
  }
  return text;
}

}  // namespace tessimar::output
