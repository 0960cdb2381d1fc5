// SPDX-License-Identifier: MIT
// What the converter makes of a tape held in memory, with no file written:
// the lines it tells, the texts it writes and their names, and what it
// refuses. The command-line tests show the same words reach the terminal.
#include "converter_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cassette_format.h"
#include "paper_tape_builder.h"
#include "tape_assembly.h"

namespace vellmor::tape {
namespace {

using testing::LastRecordLine;
using testing::RecordLine;

// The end mark is the '@' at offset 9, so this is 10 bytes long, and a tape with more after it is
// told that its text ends at $0009, or at $0209 when loaded at $0200.
const std::vector<std::uint8_t> kMicroAde = {0x0D, 0, 0, 'L', 'D', 'A', 0x0D, 0, 0, '@'};
// Converts to the same "LDA" line as the one above: 0xC1 is 'A' (0x41) with its top bit set, and
// the two bytes before the letters and the two after them leave nothing in the text.
const std::vector<std::uint8_t> kCWMoser = {0x10, 0x00, 'L', 'D', 0xC1, 0x20, 0x00};
const std::vector<std::uint8_t> kProgram = {0xA9, 0x00, 0x60};

// Built from the iterator range because the dumps hold zero bytes: a C string made from kMicroAde
// would end after its first byte.
std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The address is fixed, so the ranges in the expected lines follow from the data's size alone: 10
// bytes give $0200-$0209, 3 give $0200-$0202. `good` sets just the flag; the checksum is computed
// from the data either way.
Record Recorded(std::uint8_t id, const std::vector<std::uint8_t>& data, double start,
                bool good = true) {
  Record record;
  record.id = id;
  record.address = 0x0200;
  record.data = data;
  record.checksum = CassetteChecksum(record.address, record.data);
  record.checksumGood = good;
  record.origin.file = "side.wav";
  record.origin.startSeconds = start;
  // A second long, so the starts the cases use (1, 3 and 5 seconds) give records that don't
  // overlap and end within the 60 seconds Recording() claims.
  record.origin.endSeconds = start + 1.0;
  return record;
}

Tape Recording(std::vector<Record> records) {
  RecordingReading reading;
  reading.file = "side.wav";
  reading.seconds = 60.0;
  reading.records = std::move(records);
  return TapeFromRecordings({reading}, "side.wav", {});
}

// The plan as the command line would carry it out, one line a step.
std::vector<std::string> Carried(const ConverterPlan& plan) {
  std::vector<std::string> lines;
  // Steps become lines in the plan's own order, so the cases pin the order too, such as a warning
  // told before the text is written.
  for (const ConverterStep& step : plan.steps) {
    switch (step.kind) {
      case ConverterStep::Kind::Say:
        lines.push_back((step.toStandardOutput ? "out: " : "err: ") + step.line);
        break;
      case ConverterStep::Kind::Refuse:
        lines.push_back("refuse: " + step.name + ": " + step.line);
        break;
      // A step holds the tape's raw bytes. They are converted here, with LF line ends and control
      // codes dropped, so that a case can state the finished text.
      case ConverterStep::Kind::WriteText:
        lines.push_back("text: " + step.target + " <- " +
                        ConvertedText(step.bytes, LineEnding::Lf, ControlCodes::DropAll));
        break;
      case ConverterStep::Kind::ListImage:
        lines.push_back("list image");
        break;
      case ConverterStep::Kind::ListRecords:
        // Shows how many programs the step lists and how they are named, not which ones they are.
        lines.push_back("list " + std::to_string(step.programs.size()) + " records" +
                        (step.loneAsTape ? " as the tape" : " by ID"));
        break;
    }
  }
  // Comes last whatever the steps were. A refusal alone does not make a plan faulty: a program
  // dump is refused and still "whole", while a paper-tape record with a bad checksum gives
  // "faulty", even when its data is used.
  lines.push_back(plan.whole ? "whole" : "faulty");
  return lines;
}

struct PlanCase {
  std::string name;
  // A function rather than a Tape, so the tape is built inside the test that uses it and not while
  // the list of cases is put together.
  std::function<Tape()> tape;
  std::string input;
  std::function<void(ConverterOptions&)> options;
  std::vector<std::string> carried;
};

// GoogleTest finds this by the argument's type, so it has to stay in PlanCase's namespace; without
// it a failure would print the struct as raw bytes.
void PrintTo(const PlanCase& planCase, std::ostream* out) { *out << planCase.name; }

class ConverterPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ConverterPlanTest, TellsWritesAndRefusesAsTheConverter) {
  const PlanCase& c = GetParam();
  const Tape tape = c.tape();
  ConverterOptions options;
  // Calling an empty std::function throws, hence the check.
  if (c.options) c.options(options);
  // Only the shown name changes for standard input. The plan still gets "-" as the input, which is
  // why the expected target is "-" too.
  const std::string shownName = c.input == "-" ? "(standard input)" : c.input;
  // Compares whole lists: a missing, extra or reordered line fails the case.
  EXPECT_EQ(Carried(PlanConversion(tape, c.input, shownName, options)), c.carried);
}

const auto kDefaults = [](ConverterOptions&) {};

std::vector<PlanCase> PlanCases() {
  // The inner lambda captures copies because it runs long after this function has returned;
  // references to `bytes`, `file` or the local `tail` would dangle by then.
  const auto dump = [](const std::vector<std::uint8_t>& bytes, std::string file) {
    return [bytes, file] { return TapeFromBytes(Text(bytes), file); };
  };
  // Three bytes behind the '@': size 13, with the text still ending at offset 9.
  std::vector<std::uint8_t> tail = kMicroAde;
  tail.insert(tail.end(), {'N', 'O', 'T'});
  // Six bytes from $2000 end at $2005 and the next record starts at $2008, so $2006-$2007 are
  // filled with zeros: 6 + 2 + 4 = 12 bytes, and the text comes out unchanged.
  const std::string gapped = RecordLine(0x2000, {0x0D, 0, 0, 'L', 'D', 'A'}) + "\n" +
                             RecordLine(0x2008, {0x0D, 0, 0, '@'}) + "\n" + LastRecordLine(2);
  // Here the records adjoin, but the second one's checksum is one too high. Left out, it leaves 6
  // bytes without the end mark and the text is refused; used anyway, it gives all 10.
  const std::string holed = RecordLine(0x2000, {0x0D, 0, 0, 'L', 'D', 'A'}) + "\n" +
                            RecordLine(0x2006, {0x0D, 0, 0, '@'}, 1) + "\n" + LastRecordLine(2);
  // The expected lines must match to the letter, including the two spaces after "Tape file" for
  // Micro Ade where the others have " = ". To use damaged records, a case sets DamagedToo twice,
  // once in building the tape and once in the options, since the tape is made before the plan.
  return {
      {"micro_ade_dump", dump(kMicroAde, "tapes/a.bin"), "tapes/a.bin", kDefaults,
       {"err: Tape file  a.bin, Size =10 is a Micro Ade text file", "text: tapes/a.asm <- LDA\n",
        "whole"}},
      {"cw_moser_dump_to_a_folder", dump(kCWMoser, "a.bin"), "a.bin",
       [](ConverterOptions& o) { o.directory = "out"; },
       {"err: Tape file = a.bin, Size =7 is a CW Moser text file", "text: out/a.asm <- LDA\n",
        "whole"}},
      {"standard_input_to_standard_output", dump(kMicroAde, "(standard input)"), "-", kDefaults,
       {"err: Tape file  (standard input), Size =10 is a Micro Ade text file", "text: - <- LDA\n",
        "whole"}},
      {"data_after_the_end_mark_is_told", dump(tail, "a.bin"), "a.bin", kDefaults,
       {"err: Tape file  a.bin, Size =13 is a Micro Ade text file",
        "err: text ends at $0009; 3 bytes after it were not converted", "text: a.asm <- LDA\n",
        "whole"}},
      {"info_goes_to_standard_output_and_writes_nothing", dump(tail, "a.bin"), "a.bin",
       [](ConverterOptions& o) { o.infoOnly = true; },
       {"out: Tape file  a.bin, Size =13 is a Micro Ade text file", "whole"}},
      {"quiet_tells_nothing", dump(tail, "a.bin"), "a.bin",
       [](ConverterOptions& o) { o.quiet = true; }, {"text: a.asm <- LDA\n", "whole"}},
      {"program_dump_is_no_text", dump(kProgram, "a.bin"), "a.bin", kDefaults,
       {"err: Tape file = a.bin, Size =3 not a text file", "refuse: a.bin: Not a text file",
        "whole"}},
      {"program_named_as_sound", dump(kProgram, "a.WAV"), "a.WAV", kDefaults,
       {"err: Tape file = a.WAV, Size =3 not a text file",
        "refuse: a.WAV: neither a recording nor a dump Vellmor knows", "whole"}},
      {"binary_dump_has_no_address_to_list_at", dump(kProgram, "a.bin"), "a.bin",
       [](ConverterOptions& o) { o.listing = true; },
       {"err: Tape file = a.bin, Size =3 not a text file",
        "refuse: a.bin: Not a text file; a binary dump has no address for a listing "
        "(vellmor-tape list --address HHHH)",
        "whole"}},
      {"paper_tape_gap_is_told", [gapped] { return TapeFromBytes(gapped, "p.ptp"); }, "p.ptp",
       kDefaults,
       {"err: Tape file  p.ptp [$2000-$200B], Size =12 is a Micro Ade text file",
        "err: Gap $2006-$2007 never loaded, read as $00", "text: p.asm <- LDA\n", "whole"}},
      {"paper_tape_hole_writes_no_text", [holed] { return TapeFromBytes(holed, "p.ptp"); },
       "p.ptp", kDefaults,
       {"err: Tape file  p.ptp [$2000-$2005], Size =6 is a Micro Ade text file",
        "err: vellmor-convert: p.ptp: line 2: checksum error",
        "refuse: p.ptp: the text would have a hole (record $2006-$2009 failed its checksum): "
        "no text written; --damaged writes it as read",
        "faulty"}},
      {"paper_tape_hole_written_when_damaged_is_asked_for",
       [holed] { return TapeFromBytes(holed, "p.ptp", {RecordChoice::DamagedToo}); }, "p.ptp",
       [](ConverterOptions& o) { o.choice = RecordChoice::DamagedToo; },
       {"err: Tape file  p.ptp [$2000-$2009], Size =10 is a Micro Ade text file",
        "err: vellmor-convert: p.ptp: line 2: checksum error (data used anyway)",
        "text: p.asm <- LDA\n", "faulty"}},
      {"lone_text_record_named_as_its_recording",
       [] { return Recording({Recorded(1, kMicroAde, 1.0)}); }, "side.wav", kDefaults,
       {"err: Tape file  side.wav [ID 01 $0200-$0209], Size =10 is a Micro Ade text file",
        "text: side.asm <- LDA\n", "whole"}},
      {"text_records_named_by_id_and_copy",
       [tail] {
         // Two records share ID 01, so the second copy's file name gets "-2". With a single text
         // record the name is plain side.asm, even when a program record lies beside it.
         return Recording({Recorded(1, kMicroAde, 1.0), Recorded(7, kCWMoser, 3.0),
                           Recorded(1, tail, 5.0)});
       },
       "side.wav", kDefaults,
       {"err: Tape file  side.wav [ID 01 $0200-$0209], Size =10 is a Micro Ade text file",
        "err: Tape file = side.wav [ID 07 $0200-$0206], Size =7 is a CW Moser text file",
        "err: Tape file  side.wav [ID 01 $0200-$020C], Size =13 is a Micro Ade text file",
        "err: text ends at $0209; 3 bytes after it were not converted",
        "text: side-01.asm <- LDA\n", "text: side-07.asm <- LDA\n",
        "text: side-01-2.asm <- LDA\n", "whole"}},
      {"several_text_records_refuse_one_output",
       [] { return Recording({Recorded(1, kMicroAde, 1.0), Recorded(2, kMicroAde, 3.0)}); },
       "side.wav", [](ConverterOptions& o) { o.output = "one.asm"; },
       {"err: Tape file  side.wav [ID 01 $0200-$0209], Size =10 is a Micro Ade text file",
        "err: Tape file  side.wav [ID 02 $0200-$0209], Size =10 is a Micro Ade text file",
        "refuse: side.wav: 2 text records: --output takes one; use --directory", "whole"}},
      {"program_record_listed_beside_the_text",
       [] { return Recording({Recorded(1, kMicroAde, 1.0), Recorded(2, kProgram, 3.0)}); },
       "side.wav", [](ConverterOptions& o) { o.listing = true; },
       {"err: Tape file  side.wav [ID 01 $0200-$0209], Size =10 is a Micro Ade text file",
        "err: Tape file = side.wav [ID 02 $0200-$0202], Size =3 not a text file",
        "text: side.asm <- LDA\n", "list 1 records by ID", "whole"}},
      {"program_record_without_listing_is_no_text",
       [] { return Recording({Recorded(2, kProgram, 3.0)}); }, "side.wav", kDefaults,
       {"err: Tape file = side.wav [ID 02 $0200-$0202], Size =3 not a text file",
        "refuse: side.wav: Not a text file", "whole"}},
  };
}

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Plans, ConverterPlanTest, ::testing::ValuesIn(PlanCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vellmor::tape
