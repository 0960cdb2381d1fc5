// SPDX-License-Identifier: MIT
#include "tape_file.h"

#include <algorithm>

#include "paper_tape.h"

namespace vellmor::tape {
namespace {

// Enough of the start to tell the forms apart, all of a dump that fits, and
// one byte more to see a dump that does not.
constexpr std::size_t kHeadSize = kLargestDump + 1;
constexpr const char* kUsedAnyway = " (data used anyway)";

std::string TooLargeReason(std::size_t limit) {
  return "Larger than " + std::to_string(limit) + " bytes";
}

// A damaged record the user asked for goes into the image; its fault says so.
void MarkDamagedRecordsUsed(const std::vector<Record>& records, std::vector<Fault>& faults) {
  for (const Record& record : records) {
    if (record.checksumGood) continue;
    const std::string where = "line " + std::to_string(record.origin.firstLine);
    for (Fault& fault : faults) {
      if (fault.where == where && fault.what == kChecksumError) fault.what += kUsedAnyway;
    }
  }
}

Tape PaperTape(std::string_view text, const std::string& file, TapeReadOptions options) {
  PaperTapeReading reading = ReadPaperTape(text, file);
  if (options.choice == RecordChoice::DamagedToo) {
    MarkDamagedRecordsUsed(reading.records, reading.faults);
  }
  Tape tape;
  tape.form = TapeForm::PaperTape;
  tape.file = file;
  tape.image = LayOutRecords(reading.records, options.choice);
  tape.records = std::move(reading.records);
  tape.faults = std::move(reading.faults);
  return tape;
}

Tape BinaryDump(std::string_view bytes, const std::string& file) {
  Tape tape;
  tape.form = TapeForm::BinaryDump;
  tape.file = file;
  if (bytes.size() > kLargestDump) {
    tape.refusal = TooLargeReason(kLargestDump);
  } else {
    tape.image.bytes.assign(bytes.begin(), bytes.end());
  }
  return tape;
}

Tape Refused(TapeForm form, const std::string& file, std::size_t limit) {
  Tape tape;
  tape.form = form;
  tape.file = file;
  tape.refusal = TooLargeReason(limit);
  return tape;
}

// Reads on until `bytes` holds `limit` bytes or the file ends. Asking for one
// byte more than a form may hold tells a file that is too large without
// reading a byte that would then be lost.
// The room grows with what arrives, so that a small paper tape does not
// cost the memory of the largest one.
void ReadUpTo(InputFile& input, std::vector<std::uint8_t>& bytes, std::size_t limit) {
  while (bytes.size() < limit) {
    const std::size_t had = bytes.size();
    const std::size_t wanted = std::min(limit, std::max(had * 2, kHeadSize)) - had;
    bytes.resize(had + wanted);
    const std::size_t got = input.ReadUpTo(bytes.data() + had, wanted);
    bytes.resize(had + got);
    if (got < wanted) return;  // the end of the file
  }
}

std::string_view AsText(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

TapeForm DetectTapeForm(std::string_view head) {
  if (LooksLikePaperTape(head)) return TapeForm::PaperTape;
  return TapeForm::BinaryDump;
}

Tape TapeFromBytes(std::string_view bytes, const std::string& file, TapeReadOptions options) {
  switch (DetectTapeForm(bytes)) {
    case TapeForm::PaperTape:
      return PaperTape(bytes, file, options);
    case TapeForm::Recording:
    case TapeForm::BinaryDump:
      break;
  }
  return BinaryDump(bytes, file);
}

Tape ReadTape(InputFile& input, const std::string& file, TapeReadOptions options) {
  std::vector<std::uint8_t> bytes;
  ReadUpTo(input, bytes, kHeadSize);
  const TapeForm form = DetectTapeForm(AsText(bytes));
  if (form == TapeForm::PaperTape && bytes.size() == kHeadSize) {
    ReadUpTo(input, bytes, kLargestPaperTape + 1);
  }
  input.Close();
  if (form == TapeForm::PaperTape) {
    if (bytes.size() > kLargestPaperTape) return Refused(form, file, kLargestPaperTape);
    return PaperTape(AsText(bytes), file, options);
  }
  if (bytes.size() > kLargestDump) return Refused(form, file, kLargestDump);
  // The bytes read are the dump: kept as they are, not copied.
  Tape tape;
  tape.file = file;
  tape.image.bytes = std::move(bytes);
  return tape;
}

Tape ReadTape(const std::string& path, TapeReadOptions options) {
  InputFile input = InputFile::Open(path);
  return ReadTape(input, path, options);
}

}  // namespace vellmor::tape
