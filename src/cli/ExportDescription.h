#pragma once
// The description `export --describe` writes (wavfile/SignalDescription.h), for both kinds of
// export: one pass (the cues and loop of DescribePass) or `--seconds` (what the offline run
// queued: each plan step, marker gap, phase step and restart, and each pass of a looped block
// with its cues), with the reproducing command as the comment.
#include <cstdint>
#include <string_view>
#include <vector>

#include "output/OfflineRun.h"
#include "wavfile/SignalDescription.h"

namespace tessimar {
struct Generator;
}

namespace tessimar::cli {

struct CommandOptions;

// From the played events of an offline run that wrote frames frames. blockCues are the cues of
// one pass of the looped block (wavfile::BlockCues), repeated at each pass that starts in the
// file, "block N" for the N-th pass from the second on; the loop covers the first pass when the
// file holds all of it.
wavfile::SignalDescription DescribePlayed(const std::vector<output::PlayedEvent>& events,
                                          int64_t frames,
                                          const std::vector<wavfile::Cue>& blockCues);

// "phase +45°" (UTF-8 degree sign).
std::string PhaseStepLabel(int32_t degrees);

}  // namespace tessimar::cli
