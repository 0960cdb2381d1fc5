// SPDX-License-Identifier: MIT
// 6502 listings: all of memory and a 4 KiB program, from the image to the
// listing's text, in milliseconds a listing.
#include <benchmark/benchmark.h>

#include <random>

#include "listing.h"
#include "opcodes.h"

namespace vellmor::bench {
namespace {

// A program-like image: documented instructions with operands in the
// image, a little data between them, as a traced program has it.
std::vector<std::uint8_t> ProgramBytes(std::uint16_t start, std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes;
  while (bytes.size() + 3 <= size) {
    const auto opcode = static_cast<std::uint8_t>(random());
    const listing::Opcode& info = listing::OpcodeOf(opcode);
    if (!info.documented() || info.flow == listing::Flow::Stop) continue;
    bytes.push_back(opcode);
    const auto target = static_cast<std::uint16_t>(start + random() % size);
    const int operandSize = listing::OperandSize(info.mode);
    if (operandSize >= 1) bytes.push_back(static_cast<std::uint8_t>(target & 0xFF));
    if (operandSize == 2) bytes.push_back(static_cast<std::uint8_t>(target >> 8));
  }
  bytes.resize(size, 0x60);
  return bytes;
}

std::vector<std::uint8_t> NoiseBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

void List(benchmark::State& state, std::uint16_t start, std::vector<std::uint8_t> bytes) {
  listing::ListingRequest request;
  request.image.start = start;
  request.image.bytes = std::move(bytes);
  // Many ways in, as a heavily used image has: every 64th byte an entry.
  for (std::size_t at = 0; at < request.image.bytes.size(); at += 64) {
    request.entries.push_back(static_cast<std::uint16_t>(start + at));
  }
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string text = listing::ListingText(request);
    size = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["listing_bytes"] = static_cast<double>(size);
}

void ListAllOfMemoryCode(benchmark::State& state) { List(state, 0x0000, ProgramBytes(0, 0x10000, 1)); }
void ListAllOfMemoryNoise(benchmark::State& state) { List(state, 0x0000, NoiseBytes(0x10000, 2)); }
void ListProgram4K(benchmark::State& state) { List(state, 0x0200, ProgramBytes(0x0200, 4096, 3)); }

BENCHMARK(ListAllOfMemoryCode)->Unit(benchmark::kMillisecond);
BENCHMARK(ListAllOfMemoryNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(ListProgram4K)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellmor::bench

BENCHMARK_MAIN();
