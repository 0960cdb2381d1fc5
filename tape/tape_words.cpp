// SPDX-License-Identifier: MIT
#include "tape_words.h"

#include <algorithm>

#include "hex_text.h"
#include "memory_image.h"
#include "paper_tape.h"
#include "recording_time.h"

namespace vellmor::tape {
namespace {

// A torn record that stops this close to the sound's end was cut by it.
constexpr double kEndMargin = 0.05;

std::string TornReason(const Tape& tape, const Record& record) {
  const std::string at = FormatRecordingTime(record.origin.endSeconds);
  // A merge's files differ in length: there the record only breaks off.
  if (tape.seconds <= 0.0 || record.origin.endSeconds + kEndMargin < tape.seconds) {
    return "record " + RecordName(record) + " breaks off at " + at;
  }
  // Reached when the record ends less than kEndMargin before the sound does, or later. On a tape
  // of 34.05 s, a record ending at 34.013 gives 34.063, so the sound's end is blamed; one ending
  // at 30.0 breaks off.
  return "the recording ends inside record " + RecordName(record) + " at " + at;
}

}  // namespace

std::string FormText(TapeForm form) {
  switch (form) {
    case TapeForm::PaperTape: return "paper tape";
    case TapeForm::Recording: return "recording";
    case TapeForm::BinaryDump: break;
  }
  return "binary dump";
}

std::string Counted(std::size_t count, const std::string& word) {
  // Only 1 is singular, so 0 gives "0 bytes". The plural is a bare "s": pass words that form it
  // that way.
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string RepairCount(const Record& record) {
  // The checksum can be repaired without any data byte. Each text starts with a space, ready to be
  // appended.
  if (record.repairs.empty()) return record.checksumRepaired ? " after repairing the checksum" : "";
  return " after repairing " + Counted(record.repairs.size(), "byte") +
         (record.checksumRepaired ? " and the checksum" : "");
}

std::string RecordRange(const Record& record) {
  // Must come first: with no data, the size() - 1 below would give an end before the start,
  // $2000-$1FFF.
  if (record.data.empty()) return AddressText(record.address);
  // 27 bytes from $FFF0 would end at $1000A, which the cast below would cut to $000A.
  if (RunsPastTop(record.address, record.data.size())) {
    return AddressText(record.address) + " (" + Counted(record.data.size(), "byte") + ")";
  }
  return RangeText(record.address,
                   static_cast<std::uint16_t>(record.address + record.data.size() - 1));
}

std::string RecordName(const Record& record) {
  // A line number marks a paper tape's record, which is named without an ID.
  if (record.origin.firstLine > 0) return RecordRange(record);
  if (!record.idRead) return "(ID and address not read)";
  if (!record.addressRead) return "ID " + HexByte(record.id) + " (address not read)";
  return "ID " + HexByte(record.id) + " " + RecordRange(record);
}

// RecordedLine() strips exactly one character from each end, so the brackets must stay single.
std::string RecordOriginText(const Record& record) { return "[" + RecordName(record) + "]"; }

std::string DoubtsText(const Record& record, std::size_t shown) {
  std::string text;
  const std::size_t listed = std::min(shown, record.doubts.size());
  for (std::size_t i = 0; i < listed; ++i) {
    const DoubtfulByte& doubt = record.doubts[i];
    if (!text.empty()) text += ", ";
    text += AddressText(static_cast<std::uint16_t>(record.address + doubt.offset)) + " " +
            AtRecordingTime(doubt.seconds);
  }
  if (record.doubts.size() > listed) {
    text += " and " + std::to_string(record.doubts.size() - listed) + " more";
  }
  return text;
}

std::string FaultLine(const Tape& tape, const Fault& fault) {
  return (fault.file.empty() ? tape.file : fault.file) + ": " + fault.where + ": " + fault.what;
}

std::string NothingUsableReason(const Tape& tape) {
  for (const Record& record : tape.records) {
    // Asked before the checksum, so a torn record is reported as torn and not as a checksum error.
    // The first record that fails decides the answer.
    if (!record.complete) return TornReason(tape, record);
    if (record.checksumGood) continue;
    std::string reason = std::string(kChecksumError) + " in record " + RecordName(record);
    if (record.origin.firstLine > 0) {
      reason += " at line " + std::to_string(record.origin.firstLine);
    } else if (!record.doubts.empty()) {
      reason += " (" + Counted(record.doubts.size(), "doubtful byte") + ")";
    }
    return reason;
  }
  // From here on no record in the list has failed; it may be empty.
  if (tape.form != TapeForm::Recording) return kNoRecordRead;
  // A record torn within its lead-in leaves only its fault; one left out
  // (it ran past $FFFF) is named by its own.
  for (const Fault& fault : tape.faults) {
    // Matches the whole text, so a fault with anything added to these words is not found.
    if (fault.what == kRecordIncomplete) {
      return "the recording ends inside a record " + fault.where;
    }
  }
  // A second pass, so that a record the sound cut off wins even when a left-out one stands before
  // it in the list.
  for (const Fault& fault : tape.faults) {
    // rfind() from position 0 tests only the start of the text: the fault must begin with the
    // record's ID to be found.
    if (fault.what.rfind("ID ", 0) == 0) return fault.what + " " + fault.where;
  }
  return kNoRecordFound;
}

}  // namespace vellmor::tape
