// SPDX-License-Identifier: MIT
// The device's clock against the wall's: a device that delivers blocks on
// time, late, in bursts or with a drifting clock loses nothing; one that
// falls behind for good lost what it fell behind, told once, at the place
// the blocks stopped coming.
#include "device_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vellmor::audio {
namespace {

constexpr int kRate = 44100;
constexpr std::uint64_t kBlock = 2205;  // 50 ms, as PulseAudio hands them over
constexpr double kBlockSeconds = static_cast<double>(kBlock) / kRate;

// A device capturing for `seconds` of its own clock, and when each block
// reaches the program.
// The program stops (or starves) at `at` for `seconds`, and the server
// keeps `serverKeeps` of the sound meanwhile.
struct Stall {
  double at;
  double seconds;
  double serverKeeps;
};

struct Deck {
  double seconds = 60.0;
  double drift = 1.0;          // the device's second, in seconds of the wall
  double jitter = 0.0;         // each block up to this much late (a fixed seed)
  std::vector<Stall> stalls;   // in the order of the wall
  double holeAt = -1.0;        // the card overruns here, losing...
  double holeFor = 0.0;        // ...this much, and says so
  int lateEvery = 0;           // every so many blocks, one comes two blocks late, with the next ones
};

struct Expected {
  std::size_t losses;
  double at;       // of the first, seconds into the capture
  double seconds;  // its length
};

struct ClockCase {
  const char* name;
  Deck deck;
  Expected expected;
};

void PrintTo(const ClockCase& clock, std::ostream* out) { *out << clock.name; }

std::vector<LostFrames> LossesOf(const Deck& deck) {
  DeviceClock clock(kRate);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> late(0.0, deck.jitter);
  std::vector<LostFrames> losses;
  std::uint64_t position = 0;
  bool overflowNext = false;
  int sinceLate = 0;
  double lastWall = 0.0;
  for (double made = 0.0; made < deck.seconds; made += kBlockSeconds) {
    // When the block is complete, on the wall.
    double wall = (made + kBlockSeconds) * deck.drift + (deck.jitter > 0.0 ? late(random) : 0.0);
    if (deck.lateEvery > 0 && ++sinceLate == deck.lateEvery) {
      sinceLate = 0;
      wall += 2 * kBlockSeconds;
    }
    wall = std::max(wall, lastWall);
    lastWall = wall;
    if (deck.holeAt >= 0.0 && made >= deck.holeAt && made < deck.holeAt + deck.holeFor) {
      overflowNext = true;
      continue;
    }
    bool dropped = false;
    for (const Stall& stall : deck.stalls) {
      const double end = stall.at + stall.seconds;
      if (wall < stall.at || wall >= end) continue;
      dropped = wall < end - stall.serverKeeps;  // the server had no room left for it
      wall = end;  // kept, and handed over in a burst when the program goes on
    }
    if (dropped) continue;
    if (const auto lost = clock.Block(wall, kBlock, std::exchange(overflowNext, false), position)) {
      losses.push_back(*lost);
    }
    position += kBlock;
  }
  return losses;
}

class DeviceClockTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(DeviceClockTest, TellsWhatWasLostOnceAndNothingElse) {
  const ClockCase& clock = GetParam();
  const std::vector<LostFrames> losses = LossesOf(clock.deck);
  ASSERT_EQ(losses.size(), clock.expected.losses);
  if (losses.empty()) return;
  const LostSound lost = losses[0].InSeconds(kRate);
  EXPECT_EQ(lost.kind, LossKind::DeviceLost);
  // To a block or two: where the blocks stopped depends on their jitter.
  EXPECT_NEAR(lost.at, clock.expected.at, 2 * kBlockSeconds);
  EXPECT_NEAR(lost.seconds, clock.expected.seconds, 2 * kBlockSeconds);
}

INSTANTIATE_TEST_SUITE_P(
    Deck, DeviceClockTest,
    ::testing::Values(
        ClockCase{"OnTime", {}, {0, 0, 0}},
        ClockCase{"LateByUpTo40Ms", {60.0, 1.0, 0.04}, {0, 0, 0}},
        ClockCase{"ClockHalfAPercentSlowForTenMinutes", {600.0, 1.005}, {0, 0, 0}},
        ClockCase{"FastClock", {600.0, 0.995}, {0, 0, 0}},
        ClockCase{"StarvedForHalfASecondNothingLost", {60.0, 1.0, 0.0, {{10.0, 0.6, 0.6}}}, {0, 0, 0}},
        ClockCase{"StoppedSevenSecondsServerKeptAll", {60.0, 1.0, 0.0, {{10.0, 7.0, 20.0}}}, {0, 0, 0}},
        ClockCase{"StoppedTwentyFiveSecondsServerKeptEighteen",
                  {60.0, 1.0, 0.01, {{10.0, 25.0, 18.0}}}, {1, 10.0, 7.0}},
        // Ctrl-Z the moment the capture has started: before the clock has
        // had a steady second to go by.
        ClockCase{"StoppedInItsFirstSecondServerKeptEighteen",
                  {60.0, 1.0, 0.01, {{0.3, 25.0, 18.0}}}, {1, 0.3, 7.0}},
        // A device slow to start (or a starved first moment), then Ctrl-Z
        // before the clock has settled: the hiccup must not hide the stop.
        ClockCase{"HiccupAtTheStartThenStoppedServerKeptEighteen",
                  {60.0, 1.0, 0.01, {{0.1, 0.4, 0.4}, {0.6, 25.0, 18.0}}}, {1, 0.6, 7.0}},
        // As PulseAudio hands blocks over: one late now and then. The loss
        // is told within the three seconds after the stop, while the
        // capture still runs.
        ClockCase{"StoppedTwentyFiveSecondsBlocksLateNowAndThen",
                  {38.0, 1.0, 0.01, {{10.0, 25.0, 18.0}}, -1.0, 0.0, 15}, {1, 10.0, 7.0}},
        ClockCase{"BlocksLateNowAndThenNothingLost", {60.0, 1.0, 0.01, {}, -1.0, 0.0, 15}, {0, 0, 0}},
        ClockCase{"CardOverrunOfATenthSaysSoAtOnce", {60.0, 1.0, 0.0, {}, 20.0, 0.1}, {1, 20.0, 0.1}},
        ClockCase{"CardOverrunOfTwoSecondsToldOnce", {60.0, 1.0, 0.0, {}, 20.0, 2.0}, {1, 20.0, 2.0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vellmor::audio
