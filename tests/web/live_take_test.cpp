// SPDX-License-Identifier: MIT
// The page's take, natively: a recording made by the encoder handed over
// in blocks as the audio thread hands them, some of them never arriving.
// Every stretch of sound that never came is a fault in the capture's
// account, at its place and with its length, and the take is then not
// whole; the WAV holds exactly the samples that were decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "audio_encoder.h"
#include "degrade.h"
#include "live_take.h"
#include "recording_time.h"

namespace vellmor::web {
namespace {

constexpr int kRate = 44100;
constexpr std::size_t kBlock = 2048;

struct HoleCase {
  const char* name;
  std::uint64_t holeAt;    // the block position from which frames never come
  std::uint64_t holeFrames;
  bool endLost;            // the audio thread ends past the last block
  std::vector<std::string> faults;  // the account's fault lines, the end's besides
};

void PrintTo(const HoleCase& hole, std::ostream* out) { *out << hole.name; }

std::vector<std::string> FaultLines(const std::string& account) {
  std::vector<std::string> faults;
  std::size_t start = 0;
  while (start < account.size()) {
    const std::size_t end = account.find('\n', start);
    const std::string line = account.substr(start, end - start);
    if (line.rfind("  fault: ", 0) == 0) faults.push_back(line);
    start = end + 1;
  }
  return faults;
}

class TakeHoles : public ::testing::TestWithParam<HoleCase> {};

TEST_P(TakeHoles, EveryHoleIsAFaultAtItsPlace) {
  const HoleCase& hole = GetParam();
  tape::EncoderSettings settings;
  settings.speed = tape::TapeSpeed::Hypertape6;
  const std::vector<float> sound = tape::EncodeRecording(testing::SampleRecord(64), settings);
  LiveTake take("take.wav", kRate);
  std::uint64_t kept = 0;
  // Positions as the audio thread counts them: they start where it was.
  constexpr std::uint64_t kFirst = 128 * 1000;
  for (std::size_t at = 0; at < sound.size(); at += kBlock) {
    const std::size_t frames = std::min(kBlock, sound.size() - at);
    if (at >= hole.holeAt && at < hole.holeAt + hole.holeFrames) continue;
    take.Feed(&sound[at], frames, kFirst + at);
    kept += frames;
  }
  take.Finish(kFirst + sound.size() + (hole.endLost ? 4410 : 0));
  std::vector<std::string> faults = hole.faults;
  if (hole.endLost) {
    faults.push_back("  fault: " + tape::AtRecordingTime(static_cast<double>(kept) / kRate) +
                     ": 0.100 s of sound lost: the machine did not keep up with the sound");
  }
  EXPECT_EQ(FaultLines(take.account()), faults);
  EXPECT_EQ(take.whole(), faults.empty());
  EXPECT_EQ(take.Wav().size(), 44 + 2 * kept);
  // The live lines tell each loss the moment it is known.
  const std::string live = take.TakeLines();
  for (const std::string& fault : faults) EXPECT_NE(live.find(fault), std::string::npos) << fault;
}

// A block at 2048 frames: the lead silence of a second is blocks 0 to 21.
INSTANTIATE_TEST_SUITE_P(
    Take, TakeHoles,
    ::testing::Values(
        HoleCase{"NoHole", 0, 0, false, {}},
        HoleCase{"TwoBlocksInTheLeader", 4 * kBlock, 2 * kBlock, false,
                 {"  fault: at 0:00.186: 0.093 s of sound lost: the machine did not keep up with the sound"}},
        HoleCase{"EndNeverCame", 0, 0, true, {}}),
    [](const ::testing::TestParamInfo<HoleCase>& info) { return std::string(info.param.name); });

TEST(Take, SoundTheBrowserLostIsAFaultInItsWords) {
  LiveTake take("take.wav", kRate);
  const std::vector<float> silence(kBlock, 0.0f);
  take.Feed(silence.data(), silence.size(), 0);
  take.Lose(audio::LossKind::DeviceLost, 441);
  take.Finish(kBlock);
  EXPECT_EQ(FaultLines(take.account()),
            std::vector<std::string>{"  fault: at 0:00.046: 0.010 s of sound lost: the machine did not keep up with the sound card"});
  EXPECT_FALSE(take.whole());
}

TEST(Take, WavHoldsTheSamplesAsDecoded) {
  LiveTake take("take.wav", kRate);
  const std::vector<float> samples = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f};
  take.Feed(samples.data(), samples.size(), 0);
  take.Finish(samples.size());
  const std::string wav = take.Wav();
  ASSERT_EQ(wav.size(), 44 + 2 * samples.size());
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  const std::vector<std::int16_t> expected = {0, 16384, -16384, 32767, -32767, 32767};
  for (std::size_t index = 0; index < expected.size(); ++index) {
    const auto low = static_cast<std::uint8_t>(wav[44 + 2 * index]);
    const auto high = static_cast<std::uint8_t>(wav[45 + 2 * index]);
    EXPECT_EQ(static_cast<std::int16_t>(low | high << 8), expected[index]) << index;
  }
}

}  // namespace
}  // namespace vellmor::web
