// SPDX-License-Identifier: MIT
#include "tape_info.h"

#include <cmath>

#include "hex_text.h"
#include "record_words.h"
#include "recording_time.h"
#include "tape_assembly.h"
#include "tape_words.h"

namespace vellmor::tape {
namespace {

// "$2345 at 0:12.345 (read $41)" for each byte the checksum repaired.
std::string RepairedBytes(const Record& record) {
  std::string text;
  for (const RepairedByte& repair : record.repairs) {
    if (!text.empty()) text += ", ";
    // The cast brings the sum back to 16 bits, so an offset of 3 from $FFFE is shown as $0001, not
    // as a five-digit address.
    text += AddressText(static_cast<std::uint16_t>(record.address + repair.offset)) + " " +
            AtRecordingTime(repair.seconds) + " (read $" + HexByte(repair.read) + ")";
  }
  // Stays empty for a record without repairs, which WriteInfo() takes as the sign to leave the
  // line out.
  return text;
}

// "Hypertape 3x, level -6 dB, SNR 31 dB": how a recorded record sounded.
std::string SoundText(const RecordingSound& sound) {
  // Rounds to the nearest whole dB, halves away from zero: -6.7 gives "-7", where the cast alone
  // would cut it to "-6".
  const auto whole = [](double db) { return std::to_string(static_cast<int>(std::lround(db))); };
  return (sound.hypertape == 1 ? std::string("normal") : "Hypertape " + std::to_string(sound.hypertape) + "x") +
         ", level " + whole(sound.levelDb) + " dB, SNR " + whole(sound.snrDb) + " dB";
}

// Under the file's own heading a line names only another file (a merge's).
AccountVoice UnderHeading() {
  AccountVoice voice;
  voice.faultPrefix = "  fault: ";
  voice.notePrefix = "  note: ";
  voice.namesOwnFile = false;
  return voice;
}

}  // namespace

std::string ImageText(const MemoryImage& image) {
  // `start` is dereferenced only once HasAddress() has said yes; an image without an address
  // begins with its size.
  const std::string range =
      image.HasAddress() ? RangeText(*image.start, image.LastAddress()) + ", " : "";
  return range + Counted(image.bytes.size(), "byte") + ", " + KindText(image.bytes);
}

bool WriteInfo(const Tape& tape, const AccountLines& out) {
  std::string heading = tape.file + ": " + FormText(tape.form);
  // A dump is told in one line and counts as whole without asking IsWhole(); the records and the
  // account below are for the other forms.
  if (tape.form == TapeForm::BinaryDump) {
    out(heading + ", " + ImageText(tape.image));
    return true;
  }
  heading += ", " + Counted(tape.records.size(), "record");
  if (!tape.faults.empty()) heading += ", " + Counted(tape.faults.size(), "fault");
  out(heading);
  for (const Record& record : tape.records) {
    out(RecordLine(tape.form, record));
    if (tape.form == TapeForm::Recording) out("    sound: " + SoundText(record.sound));
    const std::string repaired = RepairedBytes(record);
    if (!repaired.empty()) out("    repaired: " + repaired);
    // Called with the default limit of 8, so eleven doubts give eight addresses and " and 3 more".
    const std::string doubts = DoubtsText(record);
    if (!doubts.empty()) out("    doubtful: " + doubts);
  }
  if (tape.image.HasAddress()) out("  image: " + ImageText(tape.image));
  for (const Gap& gap : tape.image.gaps) out("  gap: " + RangeText(gap.first, gap.last) + ", read as $00");
  WriteAccount(tape, UnderHeading(), out);
  return IsWhole(tape);
}

void WriteRecordRead(const Record& record, const AccountLines& out) {
  // Such a record gets no line of its own: it is wrapped as a tape so that WriteAccount() can tell
  // it in the same voice as WriteInfo() uses.
  if (FitsNoMemory(record)) {
    WriteAccount(TapeOfRecord(record), UnderHeading(), out);
    return;
  }
  out(RecordLine(TapeForm::Recording, record));
  const std::string doubts = DoubtsText(record);
  if (!doubts.empty()) out("    doubtful: " + doubts);
}

TapeSpeed SpeedOfHypertape(int hypertape) {
  switch (hypertape) {
    case 2: return TapeSpeed::Hypertape2;
    case 3: return TapeSpeed::Hypertape3;
    case 6: return TapeSpeed::Hypertape6;
    // 1 has no case of its own; it and any number not listed, such as 4, end up as Normal.
    default: break;
  }
  return TapeSpeed::Normal;
}

std::string SpeedText(int hypertape) {
  return hypertape == 1 ? "normal speed" : "Hypertape " + std::to_string(hypertape) + "x";
}

std::string RecordedLine(const std::string& file, const Record& record, const std::string& speedText,
                         int sampleRate, const std::string& target) {
  const std::string origin = RecordOriginText(record);
  // Cuts off the brackets RecordOriginText() put around the name: of the 19 characters in "[ID 01
  // $0200-$052B]" the middle 17 remain. As both brackets are there for every record, size() - 2
  // cannot wrap.
  return file + ": " + origin.substr(1, origin.size() - 2) + ", " + Counted(record.data.size(), "byte") +
         ", " + KindText(record.data) + ", " + speedText + ", " + std::to_string(sampleRate) +
         " Hz -> " + target;
}

std::string CaptureSummary(const std::string& file, double seconds, std::size_t records) {
  return file + ": " + FormatElapsedTime(seconds) + " recorded, " + Counted(records, "record");
}

std::vector<std::string> CaptureColumnTitles() {
  // The order is tied to CaptureColumns(): a title moved or added here needs its cell moved or
  // added there.
  return {"Time", "ID", "Range", "Size", "Kind", "Checksum", "Doubtful bytes"};
}

std::vector<std::string> CaptureColumns(const Record& record) {
  // The last address is inclusive: 256 bytes from $2000 end at $20FF. For an empty record the
  // value means nothing, and the next line does not use it.
  const auto last = static_cast<std::uint16_t>(record.address + record.data.size() - 1);
  const std::string range = record.data.empty() ? AddressText(record.address) : RangeText(record.address, last);
  // Completeness is asked first, so a torn record reads "incomplete" whatever its checksum flag
  // holds.
  const std::string checksum = !record.complete ? "incomplete" : record.checksumGood ? "good" : "bad";
  return {FormatRecordingTime(record.origin.startSeconds), HexByte(record.id), range,
          std::to_string(record.data.size()), KindText(record.data), checksum,
          std::to_string(record.doubts.size())};
}

// Uses the same prefix as UnderHeading(), but does not show `fault.file`.
std::string LiveFaultLine(const Fault& fault) { return "  fault: " + fault.where + ": " + fault.what; }

}  // namespace vellmor::tape
