// SPDX-License-Identifier: MIT
#include "dump_names.h"

#include <filesystem>
#include <map>

#include "hex_text.h"
#include "safe_output.h"

namespace vellmor::cli {

// Returns one name for each id, in the order of `ids`, so callers can pair names with records by
// index. Ids 1, 2, 1 give three names, the third with "-2" before the extension.
std::vector<std::string> RecordDumpNames(const std::string& tapePath,
                                         const std::vector<std::uint8_t>& ids,
                                         const std::optional<std::string>& directory,
                                         const std::string& extension) {
  namespace fs = std::filesystem;
  const fs::path tape(tapePath);
  // Without a directory, a tape given by bare name has an empty parent path, so its names stay
  // relative to the current folder.
  const fs::path folder = directory ? fs::path(*directory) : tape.parent_path();
  const std::string stem = tape.stem().string();
  std::map<std::uint8_t, int> seen;
  std::vector<std::string> names;
  for (const std::uint8_t id : ids) {
    // A new key starts at zero, so the first copy counts as 1 and gets no suffix.
    const int copy = ++seen[id];
    std::string name = stem + "-" + tape::HexByte(id);
    if (copy > 1) name += "-" + std::to_string(copy);
    // Appended as text: replacing the extension would cut a stem such as "side.1".
    names.push_back((folder / (name + extension)).string());
  }
  return names;
}

std::vector<std::string> RecordFileNames(const std::string& tapePath,
                                         const std::vector<std::uint8_t>& ids,
                                         const std::optional<std::string>& directory,
                                         const std::string& extension) {
  // An empty list falls through and gives no names.
  if (ids.size() == 1) return {OutputPathWithExtension(tapePath, extension, directory)};
  return RecordDumpNames(tapePath, ids, directory, extension);
}

}  // namespace vellmor::cli
