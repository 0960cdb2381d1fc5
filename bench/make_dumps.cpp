// SPDX-License-Identifier: MIT
// Writes sample dumps for the command-line benchmarks:
//   bench-make-dumps FOLDER COUNT SIZE
// makes FOLDER/dump0000.bin ... with every kind and shape in turn.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "sample_dumps.h"

// Takes the samples in turn by index modulo their number, so with 4 samples index 5 would use
// samples[1]. Returns 2 for a wrong argument count and 1 at the first failed write, leaving the
// files already written in place.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FOLDER COUNT SIZE\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // Text without a leading number reads as 0, and a count of 0 or less creates the folder but no
  // dumps.
  const long count = std::strtol(argv[2], nullptr, 10);
  const long size = std::strtol(argv[3], nullptr, 10);
  const auto& samples = vellmor::bench::AllSampleDumps();
  std::filesystem::create_directories(folder);
  for (long index = 0; index < count; ++index) {
    const auto& sample = samples[static_cast<std::size_t>(index) % samples.size()];
    const auto dump = vellmor::bench::MakeDump(sample.kind, sample.shape, static_cast<std::size_t>(size));
    char name[32];
    // Four digits is a minimum width: index 12 gives dump0012.bin, index 10000 gives
    // dump10000.bin.
    std::snprintf(name, sizeof name, "dump%04ld.bin", index);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(dump.data()), static_cast<std::streamsize>(dump.size()));
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], (folder / name).c_str());
      return 1;
    }
  }
  return 0;
}
