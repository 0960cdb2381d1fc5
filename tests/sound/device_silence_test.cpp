// SPDX-License-Identifier: MIT
// A device waited for in looks a few milliseconds apart: it has gone once
// it has moved nothing for the limit, but the time the program itself was
// stopped between two looks (Ctrl-Z) is not the device's silence.
#include "device_silence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <vector>

namespace vellmor::audio {
namespace {

using namespace std::chrono_literals;
using Clock = DeviceSilence::Clock;

struct Wait {
  Clock::duration looking;  // looks every 5 ms for this long...
  Clock::duration stopped;  // ...then the program is stopped this long
  bool moved;               // and then the device moves sound
};

struct SilenceCase {
  const char* name;
  std::vector<Wait> waits;
  bool tooLong;
};

void PrintTo(const SilenceCase& silence, std::ostream* out) { *out << silence.name; }

class DeviceSilenceTest : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(DeviceSilenceTest, CountsOnlyTheTimeItWasWaitedFor) {
  DeviceSilence silence(5000ms, 250ms);
  Clock::time_point now{};
  silence.Resume(now);
  bool tooLong = false;
  for (const Wait& wait : GetParam().waits) {
    for (const Clock::time_point end = now + wait.looking; now < end;) {
      now += 5ms;
      tooLong = silence.TooLong(now) || tooLong;
    }
    now += wait.stopped;
    tooLong = silence.TooLong(now) || tooLong;
    if (wait.moved) silence.Moved(now);
  }
  EXPECT_EQ(tooLong, GetParam().tooLong);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, DeviceSilenceTest,
    ::testing::Values(SilenceCase{"SilentPastTheLimit", {{5100ms, 0s, false}}, true},
                      SilenceCase{"SilentJustUnderTheLimit", {{4700ms, 0s, false}}, false},
                      SilenceCase{"StoppedTwentySecondsWhileWaiting", {{4000ms, 20s, false}}, false},
                      SilenceCase{"StoppedThenSilentOnPastTheLimit",
                                  {{4000ms, 20s, false}, {1000ms, 0s, false}}, true},
                      SilenceCase{"SoundEveryFewSeconds",
                                  {{4000ms, 0s, true}, {4000ms, 0s, true}, {4000ms, 0s, false}},
                                  false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vellmor::audio
