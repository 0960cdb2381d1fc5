// SPDX-License-Identifier: MIT
// Recordings as sound files: every format libsndfile writes that people use
// for cassettes, channels, the WAV the encoder makes, and hostile files.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "audio_encoder.h"
#include "degrade.h"
#include "io_failure.h"
#include "reading_cases.h"
#include "sound_file.h"
#include "temp_folder.h"

namespace vellmor::testing {
namespace {

using tape::Channel;
using tape::TapeSpeed;

// One row of the format table. The defaults describe a mono tape at normal speed, so most rows
// give only a name and a format.
struct FormatCase {
  std::string name;
  int format;
  int channels = 1;
  int signalChannel = 0;  // the channel that holds the tape; the other is silent
  TapeSpeed speed = TapeSpeed::Normal;
  // A negative value means the quality command is not sent and libsndfile keeps its own default.
  double vorbisQuality = -1;  // libsndfile's 0 (smallest) to 1 (best)
};

// gtest finds this by argument lookup and shows the name in its messages; without it a failing
// case would be printed as raw bytes.
void PrintTo(const FormatCase& format, std::ostream* out) { *out << format.name; }

// Writes the samples with libsndfile itself, as another program would.
void WriteSoundFile(const std::string& path, const Samples& mono, int rate, const FormatCase& format) {
  // For writing, libsndfile takes the rate, channel count and format from this struct, so all
  // three must be set before sf_open.
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = format.channels;
  info.format = format.format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // There is no handle after a failed open, so the reason is asked for with a null one. The
  // assertion is also why this function returns void.
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  if (format.vorbisQuality >= 0) {
    double quality = format.vorbisQuality;
    // The quality has to be set before the first samples are written, because the encoder is set
    // up with it.
    sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
  }
  Samples frames(mono.size() * format.channels, 0.0f);
  // Frames are interleaved: with two channels and the signal on channel 1, sample 3 goes to index
  // 3 * 2 + 1 = 7. The other channel keeps the zeros from the fill above.
  for (std::size_t i = 0; i < mono.size(); ++i) frames[i * format.channels + format.signalChannel] = mono[i];
  // In blocks, as programs write: libvorbis takes a block's samples on the stack.
  constexpr std::size_t kBlock = 4096;
  // Both the counter and the length passed to sf_writef_float are in frames; only the pointer
  // offset is multiplied by the channels. The last block is cut to what is left, so 10000 samples
  // go out as 4096, 4096 and 1808.
  for (std::size_t done = 0; done < mono.size(); done += kBlock) {
    sf_writef_float(file, frames.data() + done * format.channels,
                    static_cast<sf_count_t>(std::min(kBlock, mono.size() - done)));
  }
  // Closing flushes the data and completes the header, so it must happen before a test reads the
  // file.
  sf_close(file);
}

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, RecordComesBackWhole) {
  const FormatCase& format = GetParam();
  TempFolder folder;
  // The record is 16 bytes at normal speed and 128 at the faster one.
  const tape::Record record = SampleRecord(format.speed == TapeSpeed::Normal ? 16 : 128, 1, 0x0200, 4);
  const std::string path = folder / "side";  // recognised by content, not by name
  WriteSoundFile(path, PlayClean(record, format.speed, 44100), 44100, format);

  // Every row is read with Mix, including the stereo ones where one channel is silent, so the
  // record must be found without naming its channel.
  const tape::RecordingReading reading = tape::DecodeSoundFile(path, Channel::Mix);
  // Asserted, not expected, because the lines below index the first record.
  ASSERT_EQ(reading.records.size(), 1u);
  EXPECT_EQ(reading.records[0].data, record.data);
  EXPECT_TRUE(reading.records[0].checksumGood);
  EXPECT_EQ(reading.records[0].origin.file, path);
}

// Ten rows at normal speed, then a copy of each at Hypertape3, which makes twenty cases. A new row
// in the first list gets its fast twin without further work.
std::vector<FormatCase> Formats() {
  std::vector<FormatCase> formats = {
      {"wav_8_bit_unsigned", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
      {"wav_16_bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"wav_24_bit", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
      {"wav_32_bit", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
      {"wav_float", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
      {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
      {"ogg_vorbis_q0_3", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 0, TapeSpeed::Normal, 0.3},
      {"stereo_left_only", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0},
      {"stereo_right_only", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1},
  };
  // The count is taken before the loop, which appends to the same vector; testing against the
  // growing size would never end.
  const std::size_t normalOnes = formats.size();
  for (std::size_t i = 0; i < normalOnes; ++i) {
    // A copy and not a reference, since push_back may move the elements. The prefix keeps the
    // names unique, as gtest requires of the names made from them.
    FormatCase fast = formats[i];
    fast.name = "hypertape3_" + fast.name;
    fast.speed = TapeSpeed::Hypertape3;
    formats.push_back(fast);
  }
  return formats;
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatTest, ::testing::ValuesIn(Formats()),
                         [](const auto& info) { return info.param.name; });

TEST(SoundFileTest, ChannelsCanBeChosen) {
  TempFolder folder;
  const tape::Record record = SampleRecord(16);
  WriteSoundFile(folder / "right.wav", PlayClean(record, TapeSpeed::Hypertape3, 44100), 44100,
                 {"right", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1});
  // The tape is on the right channel only and the left one holds zeros, so the left must give no
  // record.
  EXPECT_TRUE(tape::DecodeSoundFile(folder / "right.wav", Channel::Left, false).records.empty());
  const tape::RecordingReading right = tape::DecodeSoundFile(folder / "right.wav", Channel::Right, false);
  ASSERT_EQ(right.records.size(), 1u);
  EXPECT_EQ(right.channel, Channel::Right);
  // Mix must find the same record although half of the signal is silence.
  const tape::RecordingReading automatic = tape::DecodeSoundFile(folder / "right.wav", Channel::Mix);
  ASSERT_EQ(automatic.records.size(), 1u);
}

TEST(SoundFileTest, EncoderWavIsSixteenBitMonoAndReadsBack) {
  TempFolder folder;
  const tape::Record record = SampleRecord(100, 0x01, 0x2000);
  tape::EncoderSettings settings;
  settings.speed = TapeSpeed::Hypertape6;
  settings.sampleRate = 48000;
  tape::WavWriter writer = tape::WavWriter::Create(folder / "out.wav", settings.sampleRate);
  // The encoder hands its samples to the writer through this callback. The writer is captured by
  // reference, so it has to outlive the encoder's use of it.
  tape::AudioEncoder encoder(settings, [&writer](const float* s, std::size_t n) { writer.Write(s, n); });
  encoder.Encode(record);
  // The file is opened again below, once by libsndfile and once by the decoder, so the writer must
  // have finished it first.
  writer.Close();

  // Zeroed because libsndfile wants the format to be 0 when it opens a file for reading; it then
  // fills in what the header says. The struct is ours, so it stays valid after sf_close.
  SF_INFO info{};
  SNDFILE* file = sf_open((folder / "out.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  sf_close(file);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.samplerate, 48000);
  // In mono one frame is one sample, so the header's length must equal the encoder's own count.
  EXPECT_EQ(static_cast<std::uint64_t>(info.frames), encoder.samplesWritten());

  const tape::RecordingReading reading = tape::DecodeSoundFile(folder / "out.wav", Channel::Mix);
  ASSERT_EQ(reading.records.size(), 1u);
  EXPECT_EQ(reading.records[0].data, record.data);
  EXPECT_TRUE(reading.records[0].checksumGood);
}

TEST(SoundFileTest, WavWriterNamesWhyItCannotCreate) {
  TempFolder folder;
  try {
    (void)tape::WavWriter::Create(folder / "missing/out.wav", 44100);
    FAIL() << "created a file in a missing folder";
  } catch (const IoFailure& failure) {
    EXPECT_STREQ(failure.what(), "Invalid filename");
  }
}

TEST(SoundFileTest, CancelledDecodingGivesNothing) {
  TempFolder folder;
  WriteSoundFile(folder / "a.wav", PlayClean(SampleRecord(16), TapeSpeed::Normal, 44100), 44100,
                 {"a", SF_FORMAT_WAV | SF_FORMAT_PCM_16});
  // The progress callback answers false, which stops the decoding. The recording itself is sound,
  // so the empty result comes from the cancelling.
  const tape::RecordingReading reading =
      tape::DecodeSoundFile(folder / "a.wav", Channel::Mix, true, [](double) { return false; });
  EXPECT_TRUE(reading.cancelled);
  EXPECT_TRUE(reading.records.empty());
}

// A small valid 16-bit mono WAV holding a record, as bytes to spoil.
std::string WavBytes(const TempFolder& folder, std::size_t recordSize) {
  // The good file stays in the test's folder next to the spoiled copy. That does not upset the
  // folder comparison, which starts only after the case has made its files.
  WriteSoundFile(folder / "good.wav", PlayClean(SampleRecord(recordSize), TapeSpeed::Hypertape3, 22050),
                 22050, {"good", SF_FORMAT_WAV | SF_FORMAT_PCM_16});
  return folder.Read("good.wav");
}

// Overwrites four bytes in place, lowest first, whatever the byte order of the host: 0xFFFFFF00 is
// stored as 00 FF FF FF. The string must already reach to at + 3.
void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The search starts at 12, behind "RIFF", the size and "WAVE". The result is the offset of the
// chunk's id, so its size is at +4 and its content at +8.
std::size_t ChunkAt(const std::string& bytes, const char* id) {
  const std::size_t at = bytes.find(id, 12);
  EXPECT_NE(at, std::string::npos) << id;
  return at;
}

struct HostileCase {
  std::string name;
  std::function<std::string(const TempFolder&)> make;  // returns the path
  std::string reason;  // empty: opens, and yields no good record
  // Left empty, no particular fault is asked for.
  std::string fault{};  // when it opens: a fault it must report
};

void PrintTo(const HostileCase& hostile, std::ostream* out) { *out << hostile.name; }

class HostileSoundFileTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileSoundFileTest, ClearReasonOrNoRecord) {
  const HostileCase& hostile = GetParam();
  TempFolder folder;
  const std::string path = hostile.make(folder);
  // Taken after the case has made its files, so the comparison at the end shows that decoding
  // neither adds to the folder nor changes it, whether it succeeds or throws.
  const FolderContents before = folder.Contents();
  try {
    const tape::RecordingReading reading = tape::DecodeSoundFile(path, Channel::Mix);
    // Reached only when the file opened, so a row that gives a reason fails here.
    EXPECT_EQ(hostile.reason, "") << "opened";
    // A complete record with a good checksum is accepted. What must not occur is a record cut
    // short that still claims a good checksum.
    for (const tape::Record& record : reading.records) EXPECT_FALSE(record.checksumGood && !record.complete);
    if (!hostile.fault.empty()) {
      ASSERT_FALSE(reading.faults.empty());
      EXPECT_EQ(reading.faults.back().what, hostile.fault);
    }
  } catch (const IoFailure& failure) {
    // Rows with an empty reason fail here as well, because a refusal carries a text. Exceptions of
    // other types are not caught, and gtest reports them as failures.
    EXPECT_EQ(failure.what(), hostile.reason);
  }
  EXPECT_EQ(folder.Contents(), before);
}

std::vector<HostileCase> HostileCases() {
  // The lambdas run inside the test body, since each needs the folder of its own test.
  return {
      {"text_named_wav", [](const TempFolder& f) { return f.Write("notes.wav", "Side A: assembler\n"); },
       "Not a sound file"},
      {"empty_file", [](const TempFolder& f) { return f.Write("empty.wav", ""); }, "Not a sound file"},
      {"missing", [](const TempFolder& f) { return f / "nothing.wav"; }, "File not found"},
      {"fifo",
       [](const TempFolder& f) {
         // A plain open for reading waits until a pipe has a writer, and none comes here. The file
         // type must therefore be checked first, or the test would hang.
         const std::string path = f / "pipe.wav";
         ::mkfifo(path.c_str(), 0600);
         return path;
       },
       "Not a regular file"},
      {"folder", [](const TempFolder& f) { return f.path(); }, "Not a regular file"},
      {"zero_channels",
       [](const TempFolder& f) {
         std::string bytes = WavBytes(f, 4);
         const std::size_t fmt = ChunkAt(bytes, "fmt ");
         // The channel count follows the id (4 bytes), the size (4) and the format tag (2), so it
         // is the two bytes at +10 and +11.
         bytes[fmt + 10] = 0;
         bytes[fmt + 11] = 0;
         return f.Write("zero.wav", bytes);
       },
       "Channel count is zero"},
      {"one_sample",
       [](const TempFolder& f) {
         std::string bytes = WavBytes(f, 4);
         const std::size_t data = ChunkAt(bytes, "data");
         // Keeps the id, the size and one 16-bit sample: 4 + 4 + 2 = 10 bytes. Both sizes are then
         // corrected, the outer one to the file length less its first 8 bytes, so the file is
         // consistent and merely tiny.
         bytes.resize(data + 10);
         PutLe32(bytes, data + 4, 2);
         PutLe32(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8));
         return f.Write("one.wav", bytes);
       },
       ""},
      {"truncated",
       [](const TempFolder& f) {
         std::string bytes = WavBytes(f, 64);
         // Here the header is left alone and still states the full length, while the audio stops
         // in the middle of the record.
         bytes.resize(bytes.size() * 2 / 3);
         return f.Write("cut.wav", bytes);
       },
       "", "record incomplete"},
      {"rate_8000_hz",
       [](const TempFolder& f) {
         // This file is well formed; its rate alone is the ground for refusing it.
         WriteSoundFile(f / "low.wav", PlayClean(SampleRecord(4), TapeSpeed::Normal, 8000), 8000,
                        {"low", SF_FORMAT_WAV | SF_FORMAT_PCM_16});
         return f / "low.wav";
       },
       "Sample rate 8000 Hz is too low (11025 Hz at least)"},
      {"header_claims_4_gb",
       [](const TempFolder& f) {
         std::string bytes = WavBytes(f, 16);
         // Both sizes now claim nearly 4 GB for a short file, so the decoder has to go by the data
         // that is there and not by the header.
         PutLe32(bytes, 4, 0xFFFFFFF0u);
         PutLe32(bytes, ChunkAt(bytes, "data") + 4, 0xFFFFFF00u);
         return f.Write("huge.wav", bytes);
       },
       ""},
  };
}

// One sample at the largest float a WAV can hold, in the silence before the
// record, once drove the filters to infinity and NaN for the rest of the file.
TEST(SoundFileTest, ExtremeFloatSampleIsAClickOnly) {
  TempFolder folder;
  const tape::Record record = SampleRecord(16, 1, 0x0200, 4);
  Samples samples = PlayClean(record, TapeSpeed::Hypertape3, 44100);
  // Each value just fits a float, whose limit is about 3.4e38, but the step between the two is
  // 6.6e38 and would overflow in single precision.
  samples[1000] = 3.3e38f;
  samples[1001] = -3.3e38f;
  // Float samples are needed here, as a 16-bit file could not hold values of this size.
  WriteSoundFile(folder / "spike.wav", samples, 44100, {"spike", SF_FORMAT_WAV | SF_FORMAT_FLOAT});
  const tape::RecordingReading reading = tape::DecodeSoundFile(folder / "spike.wav", Channel::Mix);
  ASSERT_EQ(reading.records.size(), 1u);
  EXPECT_EQ(reading.records[0].data, record.data);
  EXPECT_TRUE(reading.records[0].checksumGood);
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileSoundFileTest, ::testing::ValuesIn(HostileCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vellmor::testing
