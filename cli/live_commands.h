// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "audio_encoder.h"
#include "record.h"
#include "tape_options.h"

namespace vellmor::cli {

// vellmor-tape's commands that work with the sound card. Each returns the
// exit status (0 done, 1 failed).

// "devices": the input and output devices, the defaults marked.
[[nodiscard]] int ListSoundDevices();

// "record": captures until Ctrl-C or a limit, reporting each record the
// moment it ends, and at the end the capture's account as `dump` tells the
// saved WAV; 0 when that account is whole and the capture was kept.
[[nodiscard]] int RecordFromDevice(const TapeOptions& options);

// "play": the records of `file`, as "wav" would write them, played to the
// device; Ctrl-C stops at once. True when played to the end.
[[nodiscard]] bool PlayRecords(const std::string& file, const std::vector<tape::Record>& records,
                               const tape::EncoderSettings& settings, const TapeOptions& options,
                               const std::string& speedText);

}  // namespace vellmor::cli
