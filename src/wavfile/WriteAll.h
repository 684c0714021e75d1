// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one write loop of the WAV writer and its block writer.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tessimar::wavfile {

// Writes all count bytes, at offset when one is given (pwrite: the file position stays), else at
// the present position; retries short writes and EINTR. Returns 0 or the errno of the failure
// (EIO for a write that took nothing).
int WriteAll(int fd, const void* bytes, std::size_t count,
             std::optional<int64_t> offset = std::nullopt);

}  // namespace tessimar::wavfile
