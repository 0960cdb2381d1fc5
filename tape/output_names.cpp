// SPDX-License-Identifier: MIT
#include "output_names.h"

#include <filesystem>
#include <map>

#include "hex_text.h"

namespace vellmor::tape {

namespace fs = std::filesystem;

// Builds output file names from the tape's own path, as text only: nothing here touches the disk
// or checks whether a file exists. A lone record takes the tape's name with a new extension, while
// several get their ID and, where it repeats, a copy number. A given directory replaces the
// input's folder and keeps only the file name.
std::string OutputPathWithExtension(const std::string& inputPath, const std::string& extension,
                                    const std::optional<std::string>& directory) {
  fs::path output(inputPath);
  output.replace_extension(extension);
  if (directory) output = fs::path(*directory) / output.filename();
  return output.string();
}

std::string DefaultOutputPath(const std::string& dumpPath,
                              const std::optional<std::string>& directory) {
  return OutputPathWithExtension(dumpPath, ".asm", directory);
}

std::vector<std::string> RecordDumpNames(const std::string& tapePath,
                                         const std::vector<std::uint8_t>& ids,
                                         const std::optional<std::string>& directory,
                                         const std::string& extension) {
  const fs::path tape(tapePath);
  const fs::path folder = directory ? fs::path(*directory) : tape.parent_path();
  const std::string stem = tape.stem().string();
  std::map<std::uint8_t, int> seen;
  std::vector<std::string> names;
  for (const std::uint8_t id : ids) {
    // A new ID starts at 0 in the map, so its first copy is 1 and gets no suffix: IDs 01, 02, 01
    // give NAME-01, NAME-02, NAME-01-2.
    const int copy = ++seen[id];
    std::string name = stem + "-" + HexByte(id);
    if (copy > 1) name += "-" + std::to_string(copy);
    // Appended rather than replaced, since a stem such as "game.v2" would lose its tail to
    // replace_extension(). The extension must therefore bring its own dot.
    names.push_back((folder / (name + extension)).string());
  }
  return names;
}

std::vector<std::string> RecordFileNames(const std::string& tapePath,
                                         const std::vector<std::uint8_t>& ids,
                                         const std::optional<std::string>& directory,
                                         const std::string& extension) {
  // No IDs at all fall through to RecordDumpNames() and give an empty list.
  if (ids.size() == 1) return {OutputPathWithExtension(tapePath, extension, directory)};
  return RecordDumpNames(tapePath, ids, directory, extension);
}

}  // namespace vellmor::tape
