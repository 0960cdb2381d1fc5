// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The names of the files a tape's conversion writes, as every front names
// them: the command line writes them, a web page offers them for download.
namespace vellmor::tape {

// NAME.EXT for the input NAME.OTHER, in `directory` when one is given.
[[nodiscard]] std::string OutputPathWithExtension(const std::string& inputPath,
                                                  const std::string& extension,
                                                  const std::optional<std::string>& directory);

// Where a dump's text goes when no --output is given: NAME.asm.
[[nodiscard]] std::string DefaultOutputPath(const std::string& dumpPath,
                                            const std::optional<std::string>& directory);

// The files of a tape's records: "NAME-ID.bin" (or another extension) with the ID as two hex
// digits; a second record with the same ID is "NAME-ID-2.bin", a third
// "NAME-ID-3.bin". NAME is the tape's name without its extension, placed in
// `directory` when one is given.
[[nodiscard]] std::vector<std::string> RecordDumpNames(const std::string& tapePath,
                                                       const std::vector<std::uint8_t>& ids,
                                                       const std::optional<std::string>& directory,
                                                       const std::string& extension = ".bin");

// The files of the records a command writes, one each: a lone record is
// named as its tape would be ("NAME.bin", in `directory` when given), several
// as RecordDumpNames() names them; dump, ptp, list and the converter alike.
[[nodiscard]] std::vector<std::string> RecordFileNames(const std::string& tapePath,
                                                       const std::vector<std::uint8_t>& ids,
                                                       const std::optional<std::string>& directory,
                                                       const std::string& extension);

}  // namespace vellmor::tape
