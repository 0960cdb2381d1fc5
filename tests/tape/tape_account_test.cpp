// SPDX-License-Identifier: MIT
// One account of a tape: every fault and note in one list in the tape's
// order, told in each front's voice from the same lines, judged by one rule;
// and a live capture's tape assembled as opening its saved file assembles it.
#include "tape_account.h"

#include <gtest/gtest.h>

#include "cassette_format.h"
#include "tape_assembly.h"

namespace vellmor::tape {
namespace {

// Builds tapes and recording readings by hand, with no sound decoded, and checks the account lines
// and the verdict that come of them. Recorded makes a good record with a matching checksum, and
// Torn spoils a copy of it; these go straight into a Tape or through TapeFromRecordings and
// TapeOfCapture. Told then gathers what WriteAccount says in a given voice, so tests can compare
// whole lists of lines. A record made here lasts one second whatever its size, and the fault times
// written beside torn records rely on that.
Record Recorded(std::uint8_t id, std::uint16_t address, std::size_t size, double start) {
  Record record;
  record.id = id;
  record.address = address;
  record.data.assign(size, 0xEA);
  record.checksum = CassetteChecksum(record.address, record.data);
  record.checksumGood = true;
  record.origin.startSeconds = start;
  record.origin.endSeconds = start + 1.0;
  return record;
}

// The data and the end time stay as they were, so a reading that holds a torn record also needs
// its "record incomplete" fault at that end time.
Record Torn(Record record) {
  record.complete = false;
  record.checksumGood = false;
  return record;
}

std::vector<std::string> Told(const Tape& tape, const AccountVoice& voice) {
  std::vector<std::string> lines;
  // The lambda holds `lines` by reference, which works because WriteAccount calls it before this
  // function returns.
  WriteAccount(tape, voice, [&lines](const std::string& line) { lines.push_back(line); });
  return lines;
}

AccountVoice ConverterVoice() {
  AccountVoice voice;
  voice.faultPrefix = "vellmor-convert: ";
  return voice;
}

TEST(Account, FaultsAndNotesInOneListInTheOrderOfTheTape) {
  Tape tape;
  tape.form = TapeForm::Recording;
  tape.file = "side.wav";
  tape.records = {Recorded(1, 0x0200, 4, 1.0)};
  // "capture" is no time on the tape, so its fault is expected after everything that has one, even
  // the note at 0:05.000.
  tape.faults = {{"at 0:03.000", "ID 02 $0300-$0303: checksum error"}, {"capture", "sound stopped"}};
  tape.notes = {{"at 0:01.000", "ID 01 $0200-$0203: damaged copy, another copy read well"},
                {"at 0:05.000", "ID 01 $0200-$0203: the vote doubted $0201 at 0:05.100"}};
  EXPECT_EQ(Told(tape, ConverterVoice()),
            (std::vector<std::string>{
                "side.wav: at 0:01.000: ID 01 $0200-$0203: damaged copy, another copy read well",
                "vellmor-convert: side.wav: at 0:03.000: ID 02 $0300-$0303: checksum error",
                "side.wav: at 0:05.000: ID 01 $0200-$0203: the vote doubted $0201 at 0:05.100",
                "vellmor-convert: side.wav: capture: sound stopped"}));

  AccountVoice quiet = ConverterVoice();
  quiet.notes = false;
  // Two of the four lines are notes; turning them off leaves the two faults.
  EXPECT_EQ(Told(tape, quiet).size(), 2u);

  AccountVoice info;
  info.faultPrefix = "  fault: ";
  info.notePrefix = "  note: ";
  info.namesOwnFile = false;
  EXPECT_EQ(Told(tape, info).front(), "  note: at 0:01.000: ID 01 $0200-$0203: damaged copy, another copy read well");

  AccountVoice window;
  // A name given by the voice stands in for the tape's own "side.wav".
  window.fileName = "shown.wav";
  EXPECT_EQ(Told(tape, window).back(), "shown.wav: capture: sound stopped");
}

TEST(Account, AMergeIsToldFileByFile) {
  Tape tape;
  tape.form = TapeForm::Recording;
  tape.file = "a.wav";
  // Times count only within one file: b's note at 0:01.000 comes after a's fault at 0:09.000.
  tape.notes = {{"at 0:02.000", "note of a", "a.wav"}, {"at 0:01.000", "note of b", "b.wav"}};
  tape.faults = {{"at 0:09.000", "fault of a", "a.wav"}};
  const std::vector<Remark> remarks = AccountOf(tape);
  ASSERT_EQ(remarks.size(), 3u);
  EXPECT_EQ(remarks[0].fault.what, "note of a");
  EXPECT_EQ(remarks[1].fault.what, "fault of a");
  EXPECT_EQ(remarks[1].kind, RemarkKind::Fault);
  EXPECT_EQ(remarks[2].fault.what, "note of b");
}

TEST(Account, IsWholeOnlyWithoutFaultAndWithARecordReadWell) {
  // A tape left at its default form is whole even without records; a Recording needs at least one.
  Tape dump;
  EXPECT_TRUE(IsWhole(dump));
  Tape good;
  good.form = TapeForm::Recording;
  good.records = {Recorded(1, 0x0200, 4, 1.0)};
  EXPECT_TRUE(IsWhole(good));
  good.notes = {{"at 0:01.000", "a note costs nothing"}};
  EXPECT_TRUE(IsWhole(good));
  Tape faulty = good;
  faulty.faults = {{"at 0:02.000", "sound lost"}};
  EXPECT_FALSE(IsWhole(faulty));
  Tape empty;
  empty.form = TapeForm::Recording;
  EXPECT_FALSE(IsWhole(empty));
  Tape refused;
  refused.refusal = "Larger than 65536 bytes";
  EXPECT_FALSE(IsWhole(refused));
}

// A torn record past $FFFF is no wrapped range: it is a fault wherever read.
TEST(Account, TornRecordPastTheTopIsAFault) {
  RecordingReading reading;
  reading.file = "top.wav";
  // $FFF0 plus 20 bytes ends 4 past $FFFF. The record starts at 0.2 s and lasts one second, hence
  // the fault at 0:01.200.
  reading.records = {Torn(Recorded(1, 0xFFF0, 20, 0.2))};
  reading.faults = {{"at 0:01.200", "record incomplete"}};
  const Tape tape = TapeFromRecordings({reading}, "top.wav", {});
  EXPECT_TRUE(tape.records.empty());
  // The "record incomplete" fault is not told besides: the one fault left names the range, by
  // start and size as there is no valid end address.
  ASSERT_EQ(tape.faults.size(), 1u);
  EXPECT_EQ(tape.faults[0].what, "ID 01 $FFF0 (20 bytes): record runs past $FFFF");
  EXPECT_FALSE(IsWhole(tape));
}

// What `record` says live is what opening its capture says: the same
// assembly, with the capture's own faults in their place in time.
TEST(Account, CaptureIsAssembledAsItsSavedFile) {
  RecordingReading decoded;
  decoded.file = "tape.wav";
  decoded.seconds = 9.0;
  // Record 2 is complete with a good checksum, yet $FFF8 plus 10 bytes runs 2 past $FFFF, so it
  // too must become a fault.
  decoded.records = {Recorded(1, 0x0200, 4, 0.2), Recorded(2, 0xFFF8, 10, 2.0),
                     Torn(Recorded(3, 0xFFF0, 20, 6.0))};
  decoded.faults = {{"at 0:07.000", "record incomplete"}};
  const std::vector<Fault> lost = {{"at 0:04.000", "sound lost: 1.500 s"}};

  const Tape live = TapeOfCapture(decoded, lost, {});
  RecordingReading saved = decoded;
  // Appended behind the fault at 0:07.000, though it is earlier, so the match below also needs the
  // faults put in order of time.
  saved.faults.push_back(lost.front());
  const Tape opened = TapeFromRecordings({saved}, "tape.wav", {});

  EXPECT_EQ(Told(live, ConverterVoice()), Told(opened, ConverterVoice()));
  // Comparing the two accounts alone would pass if both were wrong in the same way; the
  // written-out lines rule that out.
  EXPECT_EQ(Told(live, ConverterVoice()),
            (std::vector<std::string>{
                "vellmor-convert: tape.wav: at 0:02.000: ID 02 $FFF8 (10 bytes): record runs past $FFFF",
                "vellmor-convert: tape.wav: at 0:04.000: sound lost: 1.500 s",
                "vellmor-convert: tape.wav: at 0:06.000: ID 03 $FFF0 (20 bytes): record runs past $FFFF"}));
  ASSERT_EQ(live.records.size(), 1u);
  EXPECT_EQ(live.records[0].id, 1);
  EXPECT_FALSE(IsWhole(live));
}

}  // namespace
}  // namespace vellmor::tape
