// SPDX-License-Identifier: MIT
// Opening a tape without a window: each kind of tape leads to the step the
// window must take, and damaged data is never loaded without consent.
#include <gtest/gtest.h>

#include "cassette_format.h"
#include "paper_tape_builder.h"
#include "tape_assembly.h"
#include "tape_opening.h"

namespace vellmor::tape {
namespace {

using testing::LastRecordLine;
using testing::RecordLine;

// Makes a record at $2000 whose checksum is computed from its own address and data. For a damaged
// one the lowest bit is flipped, so the stored checksum really disagrees with the data and matches
// the flag.
Record Recorded(std::uint8_t id, std::vector<std::uint8_t> data, bool good = true) {
  Record record;
  record.id = id;
  record.address = 0x2000;
  record.data = std::move(data);
  record.checksum = CassetteChecksum(record.address, record.data);
  record.checksumGood = good;
  if (!good) record.checksum ^= 1;
  return record;
}

// Wraps the records in a single reading, as if one file had been decoded. An empty list stands for
// a recording in which nothing was found.
Tape RecordingOf(std::vector<Record> records) {
  RecordingReading reading;
  reading.file = "r.wav";
  reading.records = std::move(records);
  return TapeFromRecordings({reading}, "r.wav", {});
}

// One tape with the two answers expected for it: before the user has said anything, and after
// choosing and agreeing.
struct OpeningCase {
  const char* name;
  Tape tape;
  OpeningStep first;
  std::string origin;   // of the first step
  std::string failure;  // of the first step
  OpeningStep withConsent;  // the step once the user agreed (and chose the first record)
};

void PrintTo(const OpeningCase& c, std::ostream* out) { *out << c.name; }

class TapeOpening : public ::testing::TestWithParam<OpeningCase> {};

TEST_P(TapeOpening, LeadsToItsStep) {
  const OpeningCase& c = GetParam();
  // Asked with the defaults first, so neither a choice nor consent is given.
  const Opening first = NextOpeningStep(c.tape);
  EXPECT_EQ(first.step, c.first);
  EXPECT_EQ(first.origin, c.origin);
  EXPECT_EQ(first.failure, c.failure);
  // A request for consent must come with the faults it is about, or the user would have nothing to
  // judge by.
  if (first.step == OpeningStep::ConsentToDamage) {
    EXPECT_FALSE(first.faults.empty());
  }
  // The same tape again with record 0 chosen and consent given. Tapes with nothing to load must
  // still fail here.
  EXPECT_EQ(NextOpeningStep(c.tape, 0, true).step, c.withConsent);
}

// Three bytes from $2000, hence the range $2000-$2002, and a closing record that counts one data
// record.
const std::string kGood = RecordLine(0x2000, {0x0D, 0, 0}) + "\r\n" + LastRecordLine(1) + "\r\n";
// Adds a one-byte record at $2003, so the range ends one address higher and the closing record
// counts two.
const std::string kDamaged = RecordLine(0x2000, {0x0D, 0, 0}) + "\r\n" +
                             RecordLine(0x2003, {1}, 1) + "\r\n" + LastRecordLine(2) + "\r\n";

// In the dump the literal is split because A and B are hex digits and would otherwise be read as
// part of the \x escape. The two programs share ID 01 but differ in their data, so neither can be
// picked without asking; choosing record 0 then leads to Load.
INSTANTIATE_TEST_SUITE_P(
    Tapes, TapeOpening,
    ::testing::Values(
        OpeningCase{"Dump", TapeFromBytes("\x0D" "AB", "d.bin"), OpeningStep::Load, "", "",
                    OpeningStep::Load},
        OpeningCase{"GoodPaperTape", TapeFromBytes(kGood, "p.ptp"), OpeningStep::Load,
                    "[$2000-$2002]", "", OpeningStep::Load},
        OpeningCase{"DamagedPaperTape", TapeFromBytes(kDamaged, "p.ptp"),
                    OpeningStep::ConsentToDamage, "[$2000-$2003]", "", OpeningStep::Load},
        OpeningCase{"PaperTapeOfNothing", TapeFromBytes(";0000000000\r\n", "p.ptp"),
                    OpeningStep::Failed, "", "No record on the tape could be read",
                    OpeningStep::Failed},
        OpeningCase{"OneGoodRecord", RecordingOf({Recorded(1, {0x0D})}), OpeningStep::Load,
                    "[ID 01 $2000-$2000]", "", OpeningStep::Load},
        OpeningCase{"OneDamagedRecord", RecordingOf({Recorded(1, {0x0D, 7}, false)}),
                    OpeningStep::ConsentToDamage, "[ID 01 $2000-$2001]", "", OpeningStep::Load},
        OpeningCase{"TwoPrograms", RecordingOf({Recorded(1, {1}), Recorded(1, {2})}),
                    OpeningStep::ChooseRecord, "", "", OpeningStep::Load},
        OpeningCase{"SilentRecording", RecordingOf({}), OpeningStep::Failed, "",
                    "no KIM-1 record found", OpeningStep::Failed}),
    [](const auto& info) { return std::string(info.param.name); });

// A refusal's text is passed on unchanged as the failure. Cancelling outranks a chosen record and
// given consent, so the second tape stays cancelled even with both.
TEST(TapeOpening, RefusedAndCancelledTapesLoadNothing) {
  Tape refused;
  refused.refusal = "Larger than 65536 bytes";
  EXPECT_EQ(NextOpeningStep(refused).step, OpeningStep::Failed);
  EXPECT_EQ(NextOpeningStep(refused).failure, "Larger than 65536 bytes");
  Tape cancelled;
  cancelled.cancelled = true;
  EXPECT_EQ(NextOpeningStep(cancelled, 0, true).step, OpeningStep::Cancelled);
}

}  // namespace
}  // namespace vellmor::tape
