// SPDX-License-Identifier: MIT
// Paper tapes of all of memory: reading one (records, faults, memory image)
// and punching one, in bytes of paper-tape text a second.
#include <benchmark/benchmark.h>

#include "paper_tape.h"
#include "sample_dumps.h"
#include "tape_file.h"

namespace vellmor::bench {
namespace {

std::string FullMemoryTape() {
  tape::MemoryImage image;
  image.start = 0x0000;
  image.bytes = MakeDump(TapeKind::MicroAde, TextShape::Dense, tape::kMemorySize);
  return tape::PaperTapeText(image);
}

void ReadPaperTape(benchmark::State& state) {
  const std::string text = FullMemoryTape();
  for (auto _ : state) {
    const tape::Tape tape = tape::TapeFromBytes(text, "bench.ptp");
    benchmark::DoNotOptimize(tape.image.bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void PunchPaperTape(benchmark::State& state) {
  tape::MemoryImage image;
  image.start = 0x0000;
  image.bytes = MakeDump(TapeKind::MicroAde, TextShape::Dense, tape::kMemorySize);
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string text = tape::PaperTapeText(image);
    size = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

BENCHMARK(ReadPaperTape);
BENCHMARK(PunchPaperTape);

}  // namespace
}  // namespace vellmor::bench

BENCHMARK_MAIN();
