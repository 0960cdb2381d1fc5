// SPDX-License-Identifier: MIT
// Throughput of the conversion core on 64 KiB dumps: once from memory (the
// scan alone) and once through a ConversionState from a file to /dev/null
// (everything a conversion does but creating the text file).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "conversion_state.h"
#include "sample_dumps.h"
#include "text_scan.h"

namespace vellmor::bench {
namespace {

// `path`: the vector scan the program uses, or the scalar one beside it.
void ExtractFromMemory(benchmark::State& state, const SampleDump& sample, text_scan::Path path) {
  const auto dump = MakeDump(sample.kind, sample.shape, kJuniorBufferSize);
  TapeBuffer buffer{};
  std::string text;
  for (auto _ : state) {
    // The copy sits inside the timed loop, so the reported throughput covers it as well as the
    // detection and the scan.
    std::memcpy(buffer.data(), dump.data(), dump.size());
    const auto count = static_cast<std::int32_t>(dump.size());
    const ControlCodes controls = ControlCodes::DropAll;
    // The kind is detected from the bytes, not taken from sample.kind, so a sample the detection
    // rejects ends the benchmark with an error instead of giving a figure.
    switch (DetectTapeKind(buffer)) {
      case TapeKind::MicroAde:
        text = text_scan::MicroAdeText(path, buffer, count, LineEnding::CrLf, controls);
        break;
      case TapeKind::CWMoser:
        text = text_scan::CWMoserText(path, buffer, count, LineEnding::CrLf, controls);
        break;
      case TapeKind::NotText: state.SkipWithError("sample dump not detected"); return;
    }
    // Nothing else reads the text inside the loop; these two calls keep the compiler from dropping
    // the work that writes it.
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  // Throughput counts dump bytes read, not text bytes written: 1,000 iterations over a 65,536-byte
  // dump count as 65,536,000 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(dump.size()));
  // The size of the last iteration's text, not a sum over the iterations.
  state.counters["text_bytes"] = static_cast<double>(text.size());
}

// A file that lives as long as the benchmark that made it.
class DumpFile {
 public:
  // The name varies only with the process id, so two of these alive at once in one process would
  // share a file.
  explicit DumpFile(const std::vector<std::uint8_t>& bytes)
      : path_(std::filesystem::temp_directory_path() /
              ("vellmor-bench-" + std::to_string(::getpid()) + ".bin")) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anyone opens the path.
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Not copyable, because the destructor of a copy would remove the file while the other object
  // still names it.
  DumpFile(const DumpFile&) = delete;
  DumpFile& operator=(const DumpFile&) = delete;
  ~DumpFile() { std::filesystem::remove(path_); }
  [[nodiscard]] std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

void ConvertFromFile(benchmark::State& state, const SampleDump& sample) {
  const auto dump = MakeDump(sample.kind, sample.shape, kJuniorBufferSize);
  const DumpFile file(dump);
  ConversionState conversion;
  for (auto _ : state) {
    // One ConversionState serves every iteration, so each starts with Init before it opens the
    // file again.
    conversion.Init();
    conversion.OpenJuniorFile(file.path());
    // The kind is looked at only once the load has succeeded. The early return still destroys the
    // DumpFile, which removes the file.
    if (conversion.LoadJuniorFile() != LoadOutcome::Loaded ||
        conversion.LoadedKind() == TapeKind::NotText) {
      state.SkipWithError("sample dump not loaded");
      return;
    }
    conversion.CreateAsmFile("/dev/null");
    conversion.ConvertLoadedDump();
    conversion.CloseAsmFile();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(dump.size()));
}

// The value is not used; initialising it registers three benchmarks for each sample before main
// runs them. Extract and ExtractScalar share one function and differ only in the path passed.
const bool kRegistered = [] {
  for (const SampleDump& sample : AllSampleDumps()) {
    benchmark::RegisterBenchmark(("Extract/" + std::string(sample.name)).c_str(),
                                 ExtractFromMemory, sample, text_scan::Path::Vector);
    benchmark::RegisterBenchmark(("ExtractScalar/" + std::string(sample.name)).c_str(),
                                 ExtractFromMemory, sample, text_scan::Path::Scalar);
    benchmark::RegisterBenchmark(("LoadAndConvert/" + std::string(sample.name)).c_str(),
                                 ConvertFromFile, sample);
  }
  return true;
}();

}  // namespace
}  // namespace vellmor::bench

BENCHMARK_MAIN();
