// SPDX-License-Identifier: MIT
// Decoding samples held in memory, as the web page gets them from the
// browser: the channel strategy, progress and refusals, and the same
// reading as the sound file of the same sound gives.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <sstream>
#include <string>
#include <vector>

#include "degrade.h"
#include "io_failure.h"
#include "reading_cases.h"
#include "sample_decoding.h"
#include "sound_file.h"
#include "sound_writing.h"
#include "streamed_wav.h"
#include "temp_folder.h"

namespace vellmor::testing {
namespace {

using tape::Channel;
using tape::TapeSpeed;

constexpr int kRate = 44100;

// Two channels frame by frame; the shorter is padded with silence.
Samples Stereo(const Samples& left, const Samples& right) {
  Samples frames(2 * std::max(left.size(), right.size()), 0.0f);
  for (std::size_t i = 0; i < left.size(); ++i) frames[2 * i] = left[i];
  for (std::size_t i = 0; i < right.size(); ++i) frames[2 * i + 1] = right[i];
  return frames;
}

Samples Inverted(Samples samples) {
  Scale(samples, -1.0f);
  return samples;
}

// Everything a reading says, as one comparable text.
std::string Described(const tape::RecordingReading& reading) {
  std::ostringstream out;
  out << "channel " << static_cast<int>(reading.channel) << " cancelled " << reading.cancelled
      << " file " << reading.file << " seconds " << reading.seconds << '\n';
  for (const tape::Record& r : reading.records) {
    out << "record " << int(r.id) << ' ' << r.address << ' ' << r.data.size() << " good "
        << r.checksumGood << " complete " << r.complete << " from " << r.origin.file << ' '
        << r.origin.startSeconds << '-' << r.origin.endSeconds << " channel "
        << static_cast<int>(r.origin.channel) << " doubts " << r.doubts.size() << " repairs "
        << r.repairs.size() << " data";
    for (const std::uint8_t byte : r.data) out << ' ' << int(byte);
    out << '\n';
  }
  for (const tape::Fault& fault : reading.faults) out << "fault " << fault.where << ' ' << fault.what << '\n';
  return out.str();
}

struct ChannelCase {
  std::string name;
  Samples frames;           // stereo
  Channel channel;          // asked for
  bool automatic;
  std::vector<std::size_t> sizes;  // of the good records, in order
  Channel readFrom;         // what the reading names
};

void PrintTo(const ChannelCase& channelCase, std::ostream* out) { *out << channelCase.name; }

class ChannelStrategyTest : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelStrategyTest, KeepsTheChannelWithTheMostGoodRecords) {
  const ChannelCase& c = GetParam();
  tape::InterleavedSamples source(c.frames, kRate, 2);
  const tape::RecordingReading reading = tape::DecodeSamples(source, "take", c.channel, c.automatic);
  std::vector<std::size_t> sizes;
  for (const tape::Record& record : reading.records) {
    if (record.checksumGood) sizes.push_back(record.data.size());
  }
  EXPECT_EQ(sizes, c.sizes);
  EXPECT_EQ(reading.channel, c.readFrom);
  for (const tape::Record& record : reading.records) EXPECT_EQ(record.origin.file, "take");
}

std::vector<ChannelCase> ChannelCases() {
  const Samples a = PlayClean(SampleRecord(16, 1, 0x0200, 4), TapeSpeed::Hypertape3, kRate);
  const Samples b = PlayClean(SampleRecord(40, 2, 0x0300, 9), TapeSpeed::Hypertape3, kRate);
  return {
      // The deck wired one channel the other way round: the mix is silence.
      {"mix_cancels_left_reads", Stereo(a, Inverted(a)), Channel::Mix, true, {16}, Channel::Left},
      {"mix_cancels_nothing_without_automatic", Stereo(a, Inverted(a)), Channel::Mix, false, {},
       Channel::Mix},
      {"right_alone_asked_for", Stereo(Samples(a.size(), 0.0f), a), Channel::Right, false, {16},
       Channel::Right},
      {"left_alone_is_silent", Stereo(Samples(a.size(), 0.0f), a), Channel::Left, false, {},
       Channel::Left},
      // Two programs, one on each channel: neither is lost.
      {"a_program_on_each_channel", Stereo(a, b), Channel::Mix, true, {16, 40}, Channel::Left},
  };
}

INSTANTIATE_TEST_SUITE_P(Channels, ChannelStrategyTest, ::testing::ValuesIn(ChannelCases()),
                         [](const auto& info) { return info.param.name; });

TEST(SampleDecodingTest, ProgressRunsOnceThroughEveryChannelTried) {
  const Samples a = PlayClean(SampleRecord(16), TapeSpeed::Hypertape3, kRate);
  tape::InterleavedSamples source(Stereo(a, Inverted(a)), kRate, 2);
  std::vector<double> seen;
  (void)tape::DecodeSamples(source, "take", Channel::Mix, true, [&seen](double fraction) {
    seen.push_back(fraction);
    return true;
  });
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GT(seen.front(), 0.0);
  EXPECT_DOUBLE_EQ(seen.back(), 1.0);
}

TEST(SampleDecodingTest, CancelInAChannelAloneGivesNothing) {
  const Samples a = PlayClean(SampleRecord(16), TapeSpeed::Hypertape3, kRate);
  tape::InterleavedSamples source(Stereo(a, Inverted(a)), kRate, 2);
  // The mix is read whole; the cancel comes while the left channel is read.
  const tape::RecordingReading reading = tape::DecodeSamples(
      source, "take", Channel::Mix, true, [](double fraction) { return fraction < 0.5; });
  EXPECT_TRUE(reading.cancelled);
  EXPECT_TRUE(reading.records.empty());
  EXPECT_TRUE(reading.faults.empty());
}

// The page reads a few blocks at a time, so that a Cancel is heard between
// them: however the steps fall, the reading is the one read at once, the
// order of the records from several channels included.
TEST(SampleDecodingTest, SteppedReadsAsAWhole) {
  const Samples a = PlayClean(SampleRecord(16, 1, 0x0200, 4), TapeSpeed::Hypertape3, kRate);
  const Samples b = PlayClean(SampleRecord(40, 2, 0x0300, 9), TapeSpeed::Hypertape3, kRate);
  const Samples c = PlayClean(SampleRecord(8, 3, 0x0400, 5), TapeSpeed::Hypertape3, kRate);
  Samples left = a;
  left.insert(left.end(), c.begin(), c.end());
  const Samples frames = Stereo(left, b);
  tape::InterleavedSamples whole(frames, kRate, 2);
  const std::string expected = Described(tape::DecodeSamples(whole, "take", Channel::Mix));
  for (const std::size_t blocks : {1, 3, 1000}) {
    tape::InterleavedSamples source(frames, kRate, 2);
    tape::SteppedDecoding decoding(source, "take", Channel::Mix);
    double before = 0.0;
    while (!decoding.Step(blocks)) {
      EXPECT_GE(decoding.Fraction(), before);
      before = decoding.Fraction();
    }
    EXPECT_EQ(decoding.Fraction(), 1.0);
    EXPECT_EQ(Described(decoding.Result()), expected) << blocks << " blocks a step";
  }
}

struct RefusalCase {
  std::string name;
  std::size_t samples;
  int rate;
  int channels;
  std::string reason;
};

void PrintTo(const RefusalCase& refusal, std::ostream* out) { *out << refusal.name; }

class RefusedSamplesTest : public ::testing::TestWithParam<RefusalCase> {};

// The same reasons as a sound file of that shape gets.
TEST_P(RefusedSamplesTest, SaysWhy) {
  const RefusalCase& c = GetParam();
  try {
    tape::InterleavedSamples source(Samples(c.samples, 0.0f), c.rate, c.channels);
    FAIL() << "accepted";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.what(), c.reason);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedSamplesTest,
    ::testing::ValuesIn(std::vector<RefusalCase>{
        {"no_channels", 100, kRate, 0, "No sound channels"},
        {"rate_8000_hz", 100, 8000, 1, "Sample rate 8000 Hz is too low (11025 Hz at least)"},
        {"rate_zero", 100, 0, 1, "Unsupported sample rate 0 Hz"},
        {"rate_1_mhz", 100, 1000000, 1, "Unsupported sample rate 1000000 Hz"},
        {"no_samples", 0, kRate, 1, "No sound in the file"},
        {"less_than_one_frame", 1, kRate, 2, "No sound in the file"},
    }),
    [](const auto& info) { return info.param.name; });

// Writes float frames exactly, so that the file holds the very samples.
void WriteFloatWav(const std::string& path, const Samples& frames, int channels,
                   int encoding = SF_FORMAT_FLOAT) {
  const WrittenSound file = CreateSoundFile(path, kRate, channels, SF_FORMAT_WAV | encoding);
  sf_writef_float(file.get(), frames.data(), static_cast<sf_count_t>(frames.size() / channels));
}

// The page and the command line read the same sound alike: a noisy stereo
// take whose mix cancels, with a doubtful record, in memory and as a file.
TEST(SampleDecodingTest, SameReadingAsTheSoundFile) {
  TempFolder folder;
  Samples left = PlayClean(SampleRecord(64, 1, 0x0200, 3), TapeSpeed::Normal, kRate);
  AddNoise(left, 6, 21);
  Samples right = PlayClean(SampleRecord(24, 5, 0x1000, 8), TapeSpeed::Hypertape3, kRate);
  AddDropouts(right, 30, 40, 0.2, kRate, 4);
  const Samples frames = Stereo(left, right);
  const std::string path = folder / "take.wav";
  WriteFloatWav(path, frames, 2);

  tape::InterleavedSamples source(frames, kRate, 2);
  const tape::RecordingReading inMemory = tape::DecodeSamples(source, path, Channel::Mix);
  const tape::RecordingReading fromFile = tape::DecodeSoundFile(path, Channel::Mix);
  EXPECT_FALSE(inMemory.records.empty());
  EXPECT_EQ(Described(inMemory), Described(fromFile));
}

// The page's way with a long WAV: the file fed a slice at a time whenever
// the decoding waits, each channel after the mix asking for it again from
// the start; a file that gives out before its samples' end is said to.
struct StreamingCase {
  std::string name;
  std::size_t fileBytes;  // of the file the page gets to read; 0 for all
  std::size_t slice;
  std::size_t passes;     // the times the samples are read from the start
  bool endsEarly;
};

void PrintTo(const StreamingCase& streaming, std::ostream* out) { *out << streaming.name; }

class StreamedDecodingTest : public ::testing::TestWithParam<StreamingCase> {};

TEST_P(StreamedDecodingTest, ReadsAsTheSoundFile) {
  const StreamingCase& c = GetParam();
  TempFolder folder;
  const Samples left = PlayClean(SampleRecord(40, 1, 0x0200, 3), TapeSpeed::Hypertape3, kRate);
  const Samples right = PlayClean(SampleRecord(24, 5, 0x1000, 8), TapeSpeed::Hypertape3, kRate);
  const std::string path = folder / "take.wav";
  WriteFloatWav(path, Stereo(left, Inverted(right)), 2, SF_FORMAT_PCM_16);
  const std::string whole = ReadFile(path);
  const std::string bytes = c.fileBytes == 0 ? whole : whole.substr(0, c.fileBytes);

  const tape::WavHead head = tape::ReadWavHead(whole, whole.size());
  ASSERT_TRUE(head.layout.has_value());
  tape::StreamedWav source(*head.layout);
  tape::SteppedDecoding decoding(source, path, Channel::Mix);
  std::size_t passes = 0;
  while (!decoding.Step(4)) {
    if (!source.waiting()) continue;
    const std::size_t at = static_cast<std::size_t>(source.nextByte());
    if (at == head.layout->dataStart) ++passes;
    const std::size_t count = std::min(c.slice, bytes.size() - at);
    if (count == 0) source.End();
    source.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, count);
  }
  const tape::RecordingReading reading = decoding.Result();
  EXPECT_EQ(passes, c.passes);
  if (c.endsEarly) {
    ASSERT_FALSE(reading.faults.empty());
    EXPECT_EQ(reading.faults.back().what, "sound file ends early");
  } else {
    EXPECT_EQ(Described(reading), Described(tape::DecodeSoundFile(path, Channel::Mix)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Slices, StreamedDecodingTest,
    ::testing::ValuesIn(std::vector<StreamingCase>{
        {"slices_inside_a_frame", 0, 4097, 3, false},
        {"slices_of_several_blocks", 0, 300001, 3, false},
        {"one_slice", 0, SIZE_MAX, 3, false},
        {"the_file_gives_out", 200000, 65536, 3, true},
    }),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vellmor::testing
