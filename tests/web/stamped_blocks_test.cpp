// SPDX-License-Identifier: MIT
// The places of the microphone's blocks from their capture stamps: a block
// the browser dropped on the way leaves its frames out of the take, exactly
// as many as it held; the stamps' jitter and a block stamped early move
// nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "stamped_blocks.h"

namespace vellmor::web {
namespace {

constexpr int kRate = 48000;
constexpr std::uint64_t kBlock = 480;        // 10 ms, as the browser hands them
constexpr double kBlockMicroseconds = 10000;

struct StampCase {
  const char* name;
  // Each block's stamp, in blocks after the first (10 ms each).
  std::vector<double> stamps;
  std::vector<std::uint64_t> positions;  // in blocks' frames
};

void PrintTo(const StampCase& stamps, std::ostream* out) { *out << stamps.name; }

class Stamps : public ::testing::TestWithParam<StampCase> {};

TEST_P(Stamps, PlaceEachBlock) {
  const StampCase& stamps = GetParam();
  StampedBlocks blocks(kRate);
  constexpr double kStart = 123456789.0;  // the browser's clock is anywhere
  std::vector<std::uint64_t> positions;
  for (const double stamp : stamps.stamps) positions.push_back(blocks.Position(kStart + stamp * kBlockMicroseconds, kBlock));
  std::vector<std::uint64_t> expected;
  for (const std::uint64_t position : stamps.positions) expected.push_back(position * kBlock / 100);
  EXPECT_EQ(positions, expected);
  EXPECT_EQ(blocks.end(), expected.back() + kBlock);
}

// Positions in hundredths of a block (4.8 frames), so that a stamp's share
// of a block reads off directly.
INSTANTIATE_TEST_SUITE_P(
    Blocks, Stamps,
    ::testing::Values(
        StampCase{"back_to_back", {0, 1, 2, 3}, {0, 100, 200, 300}},
        StampCase{"one_dropped", {0, 1, 3, 4}, {0, 100, 300, 400}},
        StampCase{"three_dropped_then_one", {0, 4, 5, 7}, {0, 400, 500, 700}},
        // Late or early by less than half a block, and back: nothing lost.
        StampCase{"jitter", {0, 1.4, 2, 2.6, 4}, {0, 100, 200, 300, 400}},
        // More than half a block late: a loss of what the stamp says.
        StampCase{"late_past_half", {0, 1.75, 2.75}, {0, 175, 275}},
        // A clock set back, or a burst stamped early: nothing before it is missing.
        StampCase{"early", {0, 1, -5, -4}, {0, 100, 200, 300}}),
    [](const ::testing::TestParamInfo<StampCase>& info) { return info.param.name; });

// A drop among blocks of another size (a browser that hands 128 frames at
// a time): what is missing is counted in frames, not in blocks.
TEST(StampsOfOtherBlocks, LossCountedInFrames) {
  StampedBlocks blocks(44100);
  const double frameMicroseconds = 1e6 / 44100;
  EXPECT_EQ(blocks.Position(5e6, 128), 0u);
  EXPECT_EQ(blocks.Position(5e6 + 128 * frameMicroseconds, 128), 128u);
  EXPECT_EQ(blocks.Position(5e6 + 1000 * frameMicroseconds, 128), 1000u);
  EXPECT_EQ(blocks.end(), 1128u);
}

}  // namespace
}  // namespace vellmor::web
