// SPDX-License-Identifier: MIT
// A WAV read in slices, as the web page reads a File: its header found
// whatever comes before the samples, and every sample the very float
// libsndfile gives for the same file, however the slices cut the samples.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "degrade.h"
#include "io_failure.h"
#include "sound_file.h"
#include "sound_writing.h"
#include "streamed_wav.h"
#include "temp_folder.h"
#include "wav_layout.h"

namespace vellmor::testing {
namespace {

using tape::Channel;
using tape::WavEncoding;

// Writes WAV files with libsndfile, reads them back through tape::SoundFile and, in slices,
// through tape::StreamedWav, and compares the floats bit by bit. ReadWavHead comes first, since a
// StreamedWav is built from the layout it finds; StreamedSamples then feeds that source and drains
// it until a block comes back empty. The header cases do without libsndfile: they put RIFF files
// together from bytes and check the layout, or the head size asked for instead. The last tests
// take a cut file, a source that runs out of bytes and a refused shape.
constexpr int kRate = 22050;
constexpr sf_count_t kFrames = 3001;

struct FormatCase {
  std::string name;
  int format;  // libsndfile's container | encoding
  int channels;
  WavEncoding encoding;
};

// googletest finds this by argument-dependent lookup, so a failure shows the case's name instead
// of the struct's raw bytes.
void PrintTo(const FormatCase& formatCase, std::ostream* out) { *out << formatCase.name; }

// Integers over the whole range (full scale both ways among them), or
// floats a little past full scale, as a damaged float file may hold.
void WriteSound(const std::string& path, const FormatCase& c) {
  const WrittenSound file = CreateSoundFile(path, kRate, c.channels, c.format);
  // The seed comes from the case alone, so a failing format fails with the same samples on the
  // next run.
  std::mt19937 random(static_cast<unsigned>(c.format + c.channels));
  const std::size_t count = static_cast<std::size_t>(kFrames) * static_cast<std::size_t>(c.channels);
  if (c.encoding == WavEncoding::Float32 || c.encoding == WavEncoding::Float64) {
    std::uniform_real_distribution<double> value(-1.5, 1.5);
    std::vector<double> samples(count);
    for (double& sample : samples) sample = value(random);
    sf_writef_double(file.get(), samples.data(), kFrames);
  } else {
    std::vector<int> samples(count);
    for (int& sample : samples) sample = static_cast<int>(random());
    // Both ends of the range are set by hand, as random values would hardly hit them. This needs a
    // count of at least 2; in stereo they are the left and right of the first frame, in mono the
    // first two frames.
    samples[0] = INT32_MIN;
    samples[1] = INT32_MAX;
    sf_writef_int(file.get(), samples.data(), kFrames);
  }
}

Samples NativeSamples(const std::string& path, Channel channel) {
  tape::SoundFile sound = tape::SoundFile::Open(path);
  Samples all;
  Samples block;
  for (sound.Read(channel, 1000, block); !block.empty(); sound.Read(channel, 1000, block)) {
    all.insert(all.end(), block.begin(), block.end());
  }
  return all;
}

tape::WavLayout LayoutOf(const std::string& bytes) {
  const tape::WavHead head = tape::ReadWavHead(bytes, bytes.size());
  // The whole file was given as the head, so a missing layout means no larger head would help;
  // throwing fails the test before an empty optional is read.
  if (!head.layout) throw std::runtime_error("no layout");
  return *head.layout;
}

// Feeds `bytes` in slices of `slice` whenever the source waits, reading
// blocks of `block` frames between.
Samples StreamedSamples(tape::StreamedWav& source, const std::string& bytes, Channel channel,
                        std::size_t slice, std::size_t block = 1000) {
  Samples all;
  Samples read;
  for (;;) {
    if (source.waiting()) {
      const std::size_t at = static_cast<std::size_t>(source.nextByte());
      // `at` must not lie past the end of `bytes`, or the unsigned subtraction would wrap. The
      // last slice is whatever remains, and 0 once all has been fed.
      const std::size_t count = std::min(slice, bytes.size() - at);
      // Without End the source would go on waiting for bytes that do not exist, and this loop
      // would not finish.
      if (count == 0) source.End();
      source.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, count);
      continue;
    }
    source.Read(channel, block, read);
    // Waiting was ruled out just above, so an empty block here is taken as the end of the sound,
    // not as a want of bytes.
    if (read.empty()) return all;
    all.insert(all.end(), read.begin(), read.end());
  }
}

bool BitForBit(const Samples& a, const Samples& b) {
  // The sizes are compared first because memcmp reads a.size() floats from both. Comparing bytes
  // also tells 0.0 from -0.0, which == would let pass.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

class StreamedWavFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(StreamedWavFormatTest, GivesLibsndfilesSamples) {
  const FormatCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder / "take.wav";
  WriteSound(path, c);
  const std::string bytes = ReadFile(path);
  const tape::WavLayout layout = LayoutOf(bytes);
  EXPECT_EQ(layout.encoding, c.encoding);
  EXPECT_EQ(layout.channels, c.channels);
  EXPECT_EQ(layout.sampleRate, kRate);
  EXPECT_EQ(layout.frames(), kFrames);
  tape::StreamedWav source(layout);
  for (const Channel channel : {Channel::Mix, Channel::Left, Channel::Right}) {
    const Samples native = NativeSamples(path, channel);
    ASSERT_EQ(native.size(), static_cast<std::size_t>(kFrames));
    // Slices that end inside a sample, inside a frame, and hold all.
    for (const std::size_t slice : {std::size_t{5}, std::size_t{4099}, bytes.size()}) {
      // One source serves all nine passes, three channels by three slice sizes, so each must start
      // again at the first sample.
      source.Rewind();
      EXPECT_TRUE(BitForBit(StreamedSamples(source, bytes, channel, slice), native))
          << "channel " << static_cast<int>(channel) << ", slices of " << slice;
      EXPECT_FALSE(source.endedEarly());
    }
  }
}

// The case's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, StreamedWavFormatTest,
    ::testing::ValuesIn(std::vector<FormatCase>{
        {"unsigned_8_bit_mono", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, WavEncoding::Unsigned8},
        {"16_bit_mono", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, WavEncoding::Signed16},
        {"16_bit_stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, WavEncoding::Signed16},
        {"24_bit_stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, WavEncoding::Signed24},
        {"32_bit_mono", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, WavEncoding::Signed32},
        {"float_stereo", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, WavEncoding::Float32},
        {"double_mono", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, WavEncoding::Float64},
        {"extensible_24_bit_stereo", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, WavEncoding::Signed24},
        {"extensible_float_mono", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 1, WavEncoding::Float32},
        {"rf64_16_bit_stereo", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2, WavEncoding::Signed16},
    }),
    [](const auto& info) { return info.param.name; });

// Lowest byte first, and only the low `bytes` bytes are kept: Le(22050, 4), which is 0x5622, gives
// 22 56 00 00.
std::string Le(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}

std::string Chunk(const std::string& id, const std::string& body) {
  // The size field leaves out both the 8-byte chunk header and the pad byte; a reader has to round
  // an odd size up to find the next chunk.
  std::string chunk = id + Le(static_cast<std::uint32_t>(body.size()), 4) + body;
  if (body.size() % 2 != 0) chunk += '\0';
  return chunk;
}

// The body is 16 bytes, so the chunk takes 24. `blockAlign` is passed in rather than worked out
// from channels and bits, which lets a case make them disagree.
std::string Format(std::uint16_t tag, int channels, int bits, int blockAlign) {
  return Chunk("fmt ", Le(tag, 2) + Le(static_cast<std::uint32_t>(channels), 2) + Le(kRate, 4) +
                           Le(static_cast<std::uint32_t>(kRate * blockAlign), 4) +
                           Le(static_cast<std::uint32_t>(blockAlign), 2) +
                           Le(static_cast<std::uint32_t>(bits), 2));
}

// The size counts "WAVE" and the chunks but not the 8 bytes before them. The first chunk therefore
// starts at byte 12.
std::string Riff(const std::string& chunks) { return "RIFF" + Le(4 + chunks.size(), 4) + "WAVE" + chunks; }

struct HeadCase {
  std::string name;
  std::string file;
  std::size_t headSize;       // of the file's first bytes shown
  std::size_t needed;         // when there is no layout
  std::uint64_t dataStart;    // when there is one
  std::int64_t frames;
};

void PrintTo(const HeadCase& headCase, std::ostream* out) { *out << headCase.name; }

class WavHeadTest : public ::testing::TestWithParam<HeadCase> {};

TEST_P(WavHeadTest, FindsTheSamplesOrSaysWhatItNeeds) {
  const HeadCase& c = GetParam();
  // substr stops at the end of the file, so 4096 shows a short file whole. The full file size is
  // passed beside the head, as the frames depend on it.
  const tape::WavHead head = tape::ReadWavHead(std::string_view(c.file).substr(0, c.headSize), c.file.size());
  // A negative frame count marks a case where no layout is expected; only then is `needed`
  // compared, and `dataStart` is not.
  if (c.frames < 0) {
    EXPECT_FALSE(head.layout.has_value());
    EXPECT_EQ(head.needed, c.needed);
    return;
  }
  ASSERT_TRUE(head.layout.has_value());
  EXPECT_EQ(head.layout->dataStart, c.dataStart);
  EXPECT_EQ(head.layout->frames(), c.frames);
}

std::vector<HeadCase> HeadCases() {
  const std::string pcm16 = Format(1, 2, 16, 4);
  const std::string list = Chunk("LIST", "INFOISFT" + Le(5, 4) + "tape\0" + std::string(301, 'x'));
  const std::string data = Chunk("data", std::string(400, '\1'));
  const std::string withList = Riff(pcm16 + list + data);
  // 12 bytes of RIFF header, 24 of fmt and 326 of LIST make 362. The data chunk's own header takes
  // 8 more, so the samples start at 370, which is also the head size asked for when the head stops
  // inside LIST.
  const std::size_t listEnd = 12 + pcm16.size() + list.size();
  return {
      {"plain", Riff(pcm16 + data), 4096, 0, 44, 100},
      {"a_list_chunk_before_the_data", withList, withList.size(), 0, listEnd + 8, 100},
      {"a_head_ending_inside_the_list_asks_for_the_next_chunk", withList, 100, listEnd + 8, 0, -1},
      {"a_head_ending_inside_fmt_asks_for_all_of_it", withList, 20, 12 + pcm16.size(), 0, -1},
      {"too_short_to_tell", withList, 4, 12, 0, -1},
      // libsndfile counts only the frames the file holds, half a frame not.
      {"cut_inside_a_frame", Riff(pcm16 + data).substr(0, 44 + 203), 4096, 0, 44, 50},
      {"data_before_fmt", Riff(data + pcm16), 4096, 0, 0, -1},
      {"mu_law_is_for_the_browser", Riff(Format(7, 1, 8, 1) + data), 4096, 0, 0, -1},
      {"12_bit_is_for_the_browser", Riff(Format(1, 1, 12, 2) + data), 4096, 0, 0, -1},
      {"block_align_unlike_the_samples", Riff(Format(1, 2, 16, 6) + data), 4096, 0, 0, -1},
      {"no_data_chunk", Riff(pcm16), 4096, 0, 0, -1},
      {"aiff", "FORM" + Le(4, 4) + "AIFF", 4096, 0, 0, -1},
  };
}

INSTANTIATE_TEST_SUITE_P(Heads, WavHeadTest, ::testing::ValuesIn(HeadCases()),
                         [](const auto& info) { return info.param.name; });

// The native reader counts the frames a cut file holds, not those its
// header promised: so does the page.
TEST(StreamedWavTest, ACutFileHasTheFramesLibsndfileCounts) {
  TempFolder folder;
  const std::string whole = folder / "whole.wav";
  WriteSound(whole, {"", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, WavEncoding::Signed16});
  // The data starts at an even offset, so an odd length of 5001 cuts inside a 16-bit sample as
  // well as inside a frame.
  const std::string cut = folder.Write("cut.wav", ReadFile(whole).substr(0, 5001));
  const std::string bytes = ReadFile(cut);
  const tape::WavLayout layout = LayoutOf(bytes);
  EXPECT_EQ(layout.frames(), tape::SoundFile::Open(cut).frames());
  tape::StreamedWav source(layout);
  EXPECT_TRUE(BitForBit(StreamedSamples(source, bytes, Channel::Mix, 999), NativeSamples(cut, Channel::Mix)));
}

TEST(StreamedWavTest, AFileThatGivesOutEndsEarly) {
  TempFolder folder;
  const std::string path = folder / "take.wav";
  WriteSound(path, {"", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, WavEncoding::Signed16});
  const std::string bytes = ReadFile(path);
  tape::StreamedWav source(LayoutOf(bytes));
  // The layout still promises 3001 frames, but only 2044 bytes are fed: less the 44 of header,
  // that is 2000 bytes, or 1000 mono frames of 2 bytes.
  const Samples read = StreamedSamples(source, bytes.substr(0, 2044), Channel::Mix, 512);
  EXPECT_EQ(read.size(), 1000u);
  EXPECT_TRUE(source.endedEarly());
  // Rewinding has to clear the early end too, and ask again for the first sample's byte, so that
  // another channel can be read.
  source.Rewind();
  EXPECT_FALSE(source.endedEarly());
  EXPECT_EQ(source.nextByte(), 44u);
}

TEST(StreamedWavTest, RefusesAShapeAsASoundFileIs) {
  tape::WavLayout layout;
  layout.sampleRate = 8000;
  layout.channels = 1;
  layout.dataStart = 44;
  layout.dataEnd = 1044;
  try {
    tape::StreamedWav source(layout);
    FAIL() << "accepted";
  } catch (const IoFailure& failure) {
    // The whole text is compared because the page's SoundReading keeps it as the refusal and
    // passes it on to the user's account.
    EXPECT_STREQ(failure.what(), "Sample rate 8000 Hz is too low (11025 Hz at least)");
  }
}

}  // namespace
}  // namespace vellmor::testing
