// SPDX-License-Identifier: MIT
// A tape in any form, told by content: recordings are recognised without
// ever taking a dump or a paper tape for one, and what a recording holds
// reaches the tape with copies merged and faults placed in time.
#include "any_tape.h"

#include <gtest/gtest.h>

#include <functional>

#include "audio_encoder.h"
#include "cassette_format.h"
#include "temp_folder.h"

namespace vellmor::tape {
namespace {

// Checks that a tape is classified by its bytes and that a recording's records, faults and notes
// reach the Tape. SourceRecord is the shared reference: Wav encodes it into a sound file, the
// reading tests compare against it, and the merging test damages copies of it by hand. Its ten
// data bytes occupy $2000 to $2009.
Record SourceRecord() {
  Record record;
  record.id = 0x01;
  record.address = 0x2000;
  record.data = {0x0D, 0x00, 0x0A, 'L', 'D', 'A', 0x0D, 0x00, 0x14, '@'};
  record.checksum = CassetteChecksum(record.address, record.data);
  record.checksumGood = true;
  return record;
}

// Makes a real recording through the encoder and returns the file's bytes. Close comes before the
// read, so that the bytes are taken from a finished file. The short silence and the fast speed
// keep the sound brief.
std::string Wav(const testing::TempFolder& folder) {
  EncoderSettings settings;
  settings.sampleRate = 22050;
  settings.speed = TapeSpeed::Hypertape6;
  settings.silenceSeconds = 0.2;
  const std::vector<float> samples = EncodeRecording(SourceRecord(), settings);
  const std::string path = folder / "made.wav";
  WavWriter writer = WavWriter::Create(path, settings.sampleRate);
  writer.Write(samples.data(), samples.size());
  writer.Close();
  return testing::ReadFile(path);
}

struct FormCase {
  const char* name;
  // A function, not a string, because the Wav case needs a folder to build its file in; the other
  // cases ignore the argument.
  std::function<std::string(const testing::TempFolder&)> bytes;
  TapeForm form;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages.
void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

class TapeFormByContent : public ::testing::TestWithParam<FormCase> {};

TEST_P(TapeFormByContent, ReadAsItsContentSays) {
  const testing::TempFolder folder;
  // Each case gets the same file name, so the extension cannot give the answer.
  const std::string path = folder.Write("tape.wav", GetParam().bytes(folder));
  EXPECT_EQ(IsRecording(path), GetParam().form == TapeForm::Recording);
  // Recordings stop here, so the damaged header only has to be recognised, not read.
  if (GetParam().form == TapeForm::Recording) return;
  // Whatever is no recording reads exactly as it always has.
  const Tape any = ReadAnyTape(path);
  const Tape before = ReadTape(path);
  EXPECT_EQ(any.form, GetParam().form);
  EXPECT_EQ(any.form, before.form);
  EXPECT_EQ(any.image.bytes, before.image.bytes);
  EXPECT_EQ(any.image.start, before.image.start);
}

// Literals with zero bytes inside state their length, because std::string would otherwise stop at
// the first zero: the ten bytes of MicroAdeDump would shrink to one. The MPEG case starts with a
// frame sync but goes on with 800 letters U, so a lone sync must not count as a recording.
INSTANTIATE_TEST_SUITE_P(
    Forms, TapeFormByContent,
    ::testing::Values(
        FormCase{"Wav", Wav, TapeForm::Recording},
        FormCase{"DamagedWavHeader",
                 [](const auto&) { return std::string("RIFF\x10\0\0\0WAVEjunk", 16); },
                 TapeForm::Recording},
        FormCase{"MicroAdeDump", [](const auto&) { return std::string("\r\0\0LDA\r\0\0@", 10); },
                 TapeForm::BinaryDump},
        FormCase{"CwMoserDumpStartingLikeASoundFile",
                 [](const auto&) { return std::string("\x10\0RIFF", 6); }, TapeForm::BinaryDump},
        FormCase{"MpegFrameSyncInADump",
                 [](const auto&) { return std::string("\xFF\xFB\x90\x64") + std::string(800, 'U'); },
                 TapeForm::BinaryDump},
        FormCase{"TextNamedWav", [](const auto&) { return std::string("not a sound\n"); },
                 TapeForm::BinaryDump},
        FormCase{"EmptyFile", [](const auto&) { return std::string(); }, TapeForm::BinaryDump},
        FormCase{"PaperTape",
                 [](const auto&) { return std::string(";0020000A0D0A0D\r\n;0000010001\r\n"); },
                 TapeForm::PaperTape}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadAnyTape, RecordingGivesItsRecordsAndImage) {
  const testing::TempFolder folder;
  const Tape tape = ReadAnyTape(folder.Write("tape.wav", Wav(folder)));
  EXPECT_EQ(tape.form, TapeForm::Recording);
  ASSERT_EQ(tape.records.size(), 1u);
  EXPECT_TRUE(tape.records[0].checksumGood);
  EXPECT_EQ(tape.records[0].data, SourceRecord().data);
  EXPECT_EQ(tape.image.start, std::optional<std::uint16_t>(0x2000));
  EXPECT_TRUE(tape.faults.empty());
}

TEST(ReadAnyTape, CancelledDecodingLoadsNothing) {
  const testing::TempFolder folder;
  const std::string path = folder.Write("tape.wav", Wav(folder));
  // The callback refuses to go on whenever it is asked, and the tape must then come back empty and
  // marked as cancelled, not partly filled.
  const Tape tape = ReadAnyTape(path, {}, [](double) { return false; });
  EXPECT_TRUE(tape.cancelled);
  EXPECT_TRUE(tape.records.empty());
  EXPECT_FALSE(tape.image.HasAddress());
}

TEST(TapeFromRecordings, BadCopyMadeGoodIsANoteAndABadRecordAFaultWithItsDoubts) {
  Record good = SourceRecord();
  good.origin.startSeconds = 10.0;
  Record bad = SourceRecord();
  // Turns the D at offset 4 from $44 into $45. No decoder runs here, so the flag, confidence and
  // doubt below are set by hand to match.
  bad.data[4] ^= 0x01;
  bad.checksumGood = false;
  bad.origin.startSeconds = 1.5;
  bad.confidence.assign(bad.data.size(), 1.0f);
  bad.confidence[4] = 0.1f;
  // Offset 4, heard at 1.75 seconds, with confidence 0.1. The report further down turns this into
  // $2004 at 0:01.750.
  bad.doubts = {{4, 1.75, 0.1}};

  RecordingReading twice;
  // Both have the same ID and address, so they count as copies of one record. The good one settles
  // the data, and the checksum fault of the bad one moves to the notes with its place kept.
  twice.records = {bad, good};
  twice.faults = {{"at 0:01.500", "checksum error"}};
  const Tape merged = TapeFromRecordings({twice}, "t.wav", {});
  EXPECT_TRUE(merged.faults.empty());
  ASSERT_EQ(merged.notes.size(), 1u);
  EXPECT_EQ(merged.notes[0].where, "at 0:01.500");

  RecordingReading once;
  once.records = {bad};
  once.faults = {{"at 0:01.500", "checksum error"}};
  TapeReadOptions damaged;
  // With no good copy to replace it, the damaged record's data is still loaded under this choice,
  // so the image has an address while the fault remains.
  damaged.choice = RecordChoice::DamagedToo;
  const Tape alone = TapeFromRecordings({once}, "t.wav", damaged);
  ASSERT_EQ(alone.faults.size(), 1u);
  EXPECT_EQ(alone.faults[0].where, "at 0:01.500");
  EXPECT_EQ(alone.faults[0].what,
            "ID 01 $2000-$2009: checksum error (data used anyway); doubtful bytes $2004 at 0:01.750");
  EXPECT_TRUE(alone.image.HasAddress());
}

}  // namespace
}  // namespace vellmor::tape
