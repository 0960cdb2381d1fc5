// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellmor::cli {

// The dump files of a tape's records: "NAME-ID.bin" with the ID as two hex
// digits; a second record with the same ID is "NAME-ID-2.bin", a third
// "NAME-ID-3.bin". NAME is the tape's name without its extension, placed in
// `directory` when one is given.
[[nodiscard]] std::vector<std::string> RecordDumpNames(const std::string& tapePath,
                                                       const std::vector<std::uint8_t>& ids,
                                                       const std::optional<std::string>& directory);

}  // namespace vellmor::cli
