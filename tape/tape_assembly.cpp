// SPDX-License-Identifier: MIT
#include "tape_assembly.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "cassette_format.h"
#include "checksum_repair.h"
#include "copies.h"
#include "recording_time.h"
#include "tape_words.h"

namespace vellmor::tape {
namespace {

// The decoder's own faults about records are said again here, once it is
// known what became of each record; only the others are kept as they are.
bool IsAboutARecord(const Fault& fault, const std::vector<Record>& records) {
  // Checksum faults can go without a look at the records: Finish() reports a damaged record again,
  // either as a fault or as a copy made good.
  if (fault.what == kChecksumError) return true;
  if (fault.what != kRecordIncomplete) return false;
  return std::any_of(records.begin(), records.end(), [&](const Record& record) {
    // The match is on the formatted time, so both sides must come from AtRecordingTime(). An
    // incomplete-record fault that matches no torn record in this reading is kept, since nothing
    // later would tell of it.
    return !record.complete && AtRecordingTime(record.origin.endSeconds) == fault.where;
  });
}

// Builds the recording tape's records, faults and notes in reading order.
class RecordingAssembly {
 public:
  RecordingAssembly(Tape& tape, const TapeReadOptions& options, bool severalFiles)
      : tape_(tape), options_(options), severalFiles_(severalFiles) {}

  // Called once for each reading, before Finish(). Records are appended in reading order, and that
  // order decides which of two namesakes counts as the second.
  void Add(std::vector<Record> records) {
    for (Record& record : records) {
      // Wherever it is read, a record past $FFFF fits no memory: torn or
      // not, it is a fault and goes nowhere.
      if (RunsPastTop(record.address, record.data.size())) {
        Report(tape_.faults, record, record.origin.startSeconds, "record runs past $FFFF");
        continue;
      }
      read_.push_back(std::move(record));
    }
  }

  // Runs once, after the last Add(): it groups the copies, settles each set as a note, a fault or
  // a plain record, then builds the image from what was kept.
  void Finish() {
    const std::vector<CopySet> sets = GroupCopies(read_);
    // Collected in a pass of its own because a torn copy may come before the good one. The
    // pointers stay valid since `sets` is const and outlives them.
    std::vector<const CopySet*> goodSets;
    for (const CopySet& set : sets) {
      if (set.record.checksumGood) goodSets.push_back(&set);
    }
    for (const CopySet& set : sets) {
      const Record& record = set.record;
      if (!record.complete && MadeGoodElsewhere(record, goodSets)) {
        Report(tape_.notes, record, record.origin.endSeconds, "torn copy, another copy read well");
        continue;
      }
      NoteCopies(set);
      // Must run before this record is pushed to tape_.records, so that it is compared only with
      // earlier ones and a pair gives one note, at the later record.
      NoteNamesakes(record);
      const std::string repair = RepairText(record);
      if (!repair.empty()) Report(tape_.notes, record, record.origin.startSeconds, repair);
      // Torn is tested before the checksum, so a torn record gets a single fault, placed at the
      // time where it broke off.
      if (!record.complete) {
        Report(tape_.faults, record, record.origin.endSeconds, Used(kRecordIncomplete));
      } else if (!record.checksumGood) {
        std::string what = Used(std::string(kChecksumError) +
                                (set.copies.size() > 1
                                     ? " after a vote across " + std::to_string(set.copies.size()) + " copies"
                                     : ""));
        const std::string doubts = DoubtsText(record);
        if (!doubts.empty()) what += "; doubtful bytes " + doubts;
        Report(tape_.faults, record, record.origin.startSeconds, what);
      }
      // Damaged and torn records are listed whatever the choice; the choice decides only what
      // reaches the image below.
      tape_.records.push_back(record);
    }
    std::vector<Record> laid;
    for (const Record& record : tape_.records) {
      if (IsUsable(record, options_.choice)) laid.push_back(record);
    }
    // `laid` has already been filtered by IsUsable(), so the layout is told to accept damaged
    // records rather than to choose again.
    tape_.image = LayOutRecords(laid, RecordChoice::DamagedToo);
  }

 private:
  std::string Used(std::string what) const {
    if (options_.choice == RecordChoice::DamagedToo) what += kUsedAnyway;
    return what;
  }

  // The file is filled in only when several were read; left empty, it means the tape's own file.
  void Report(std::vector<Fault>& list, const Record& record, double seconds,
              const std::string& what) const {
    list.push_back({AtRecordingTime(seconds), RecordName(record) + ": " + what,
                    severalFiles_ ? record.origin.file : std::string()});
  }

  // A damaged copy made good says so where it was read.
  void NoteCopies(const CopySet& set) {
    // A set whose checksum still fails gets no note here: Finish() reports it as one fault that
    // counts its copies.
    if (set.madeBy == MadeBy::Alone || !set.record.checksumGood) return;
    const std::string how = set.madeBy == MadeBy::Vote
                                ? "made good by a vote across " + std::to_string(set.copies.size()) + " copies"
                                : "another copy read well";
    for (const std::size_t index : set.copies) {
      // Copy sets hold indexes into read_, so read_ must not change between GroupCopies() and this
      // loop.
      const Record& copy = read_[index];
      if (!copy.checksumGood) Report(tape_.notes, copy, copy.origin.startSeconds, "damaged copy, " + how);
    }
    // The checksum holds, yet the copies disagreed: which bytes is worth knowing.
    const std::string doubts = DoubtsText(set.record);
    if (!doubts.empty()) {
      Report(tape_.notes, set.record, set.record.origin.startSeconds, "the vote doubted " + doubts);
    }
  }

  // Two good records alike in all but their data are two programs: both are
  // kept, and the second says so.
  void NoteNamesakes(const Record& record) {
    if (!record.checksumGood) return;
    const bool namesake = std::any_of(tape_.records.begin(), tape_.records.end(), [&](const Record& r) {
      return r.checksumGood && r.id == record.id && r.address == record.address &&
             r.data.size() == record.data.size() && r.data != record.data;
    });
    if (namesake) {
      Report(tape_.notes, record, record.origin.startSeconds,
             "another record with this ID, address and length holds other data; both kept");
    }
  }

  static bool MadeGoodElsewhere(const Record& torn, const std::vector<const CopySet*>& goodSets) {
    return std::any_of(goodSets.begin(), goodSets.end(),
                       [&](const CopySet* set) { return ReadsAsCopyOf(torn, set->record); });
  }

  Tape& tape_;
  const TapeReadOptions& options_;
  bool severalFiles_;
  // Every record that fits memory, before copies are merged; tape_.records receives only the
  // settled ones.
  std::vector<Record> read_;
};

// A damaged record the user asked for goes into the image; its fault says so.
void MarkDamagedRecordsUsed(const std::vector<Record>& records, std::vector<Fault>& faults) {
  for (const Record& record : records) {
    if (record.checksumGood) continue;
    const std::string where = "line " + std::to_string(record.origin.firstLine);
    for (Fault& fault : faults) {
      // The comparison is with the bare checksum text, so a fault already extended no longer
      // matches and cannot get the suffix twice.
      if (fault.where == where && fault.what == kChecksumError) fault.what += kUsedAnyway;
    }
  }
}

// The paper-tape faults of a line whose record was lost.
bool IsUnreadLine(const Fault& fault) {
  return fault.what == kNotAHexDigit || fault.what == kLineTooShort;
}

int LineOf(const Fault& fault) {
  constexpr std::string_view kLine = "line ";
  if (fault.where.compare(0, kLine.size(), kLine) != 0) return 0;
  return std::atoi(fault.where.c_str() + kLine.size());
}

}  // namespace

bool IsUsable(const Record& record, RecordChoice choice) {
  return record.checksumGood || choice == RecordChoice::DamagedToo;
}

Tape TapeFromRecordings(std::vector<RecordingReading> readings, const std::string& file,
                        const TapeReadOptions& options) {
  Tape tape;
  tape.form = TapeForm::Recording;
  tape.file = file;
  const bool severalFiles = readings.size() > 1;
  if (!readings.empty()) {
    tape.channel = readings.front().channel;
    // A length is meaningful for one recording only; with several, `seconds` stays 0.
    if (!severalFiles) tape.seconds = readings.front().seconds;
  }
  RecordingAssembly assembly(tape, options, severalFiles);
  for (RecordingReading& reading : readings) {
    // One cancelled reading voids the whole tape: a fresh one is returned, without the faults and
    // records already gathered from earlier readings.
    if (reading.cancelled) {
      Tape cancelled;
      cancelled.form = TapeForm::Recording;
      cancelled.file = file;
      cancelled.cancelled = true;
      return cancelled;
    }
    for (Fault& fault : reading.faults) {
      // Must come before the records are moved into the assembly below, because the test looks
      // through them.
      if (IsAboutARecord(fault, reading.records)) continue;
      if (severalFiles) fault.file = reading.file;
      tape.faults.push_back(std::move(fault));
    }
    assembly.Add(std::move(reading.records));
  }
  assembly.Finish();
  return tape;
}

Tape TapeOfCapture(RecordingReading decoded, std::vector<Fault> captureFaults,
                   const TapeReadOptions& options) {
  decoded.faults.insert(decoded.faults.end(), std::make_move_iterator(captureFaults.begin()),
                        std::make_move_iterator(captureFaults.end()));
  // Copied out first, since `decoded` is moved into the vector before the name is needed.
  std::string file = decoded.file;
  std::vector<RecordingReading> readings;
  readings.push_back(std::move(decoded));
  return TapeFromRecordings(std::move(readings), file, options);
}

Tape TapeFromPaperTape(PaperTapeReading reading, const std::string& file,
                       const TapeReadOptions& options) {
  if (options.choice == RecordChoice::DamagedToo) {
    MarkDamagedRecordsUsed(reading.records, reading.faults);
  }
  Tape tape;
  tape.form = TapeForm::PaperTape;
  tape.file = file;
  // The image is laid out while `reading` still owns its records; the next line moves them away.
  tape.image = LayOutRecords(reading.records, options.choice);
  tape.records = std::move(reading.records);
  tape.faults = std::move(reading.faults);
  return tape;
}

// Checks in turn for gaps, damaged records, then unread lines, and returns the first hole found.
// `textEnd` is inclusive.
std::string HoleInText(const Tape& tape, std::uint32_t textEnd, bool endMarked) {
  // A tape without faults is as it was punched: its gaps are no damage.
  if (!tape.image.HasAddress() || tape.faults.empty()) return {};
  for (const Gap& gap : tape.image.gaps) {
    // A gap counts as soon as it starts within the text, and is named whole: with textEnd $2020,
    // the gap $2018-$202F is reported to its end.
    if (gap.first <= textEnd) return RangeText(gap.first, gap.last) + " never loaded";
  }
  // A damaged record before the text's end that no good one covers.
  std::vector<bool> good(kMemorySize, false);
  for (const Record& record : tape.records) {
    if (!record.checksumGood) continue;
    // Clipped at the top of memory: of 32 bytes at $FFF0, only 16 are marked.
    const std::size_t fitting = std::min(record.data.size(), kMemorySize - record.address);
    std::fill_n(good.begin() + record.address, fitting, true);
  }
  int textEndLine = 0;
  for (const Record& record : tape.records) {
    // Empty records must take this branch, as the `size() - 1` below would wrap around for them.
    if (record.checksumGood || record.data.empty()) {
      if (record.address <= textEnd && textEnd < record.address + record.data.size()) {
        textEndLine = record.origin.firstLine;
      }
      continue;
    }
    // Bytes past the text's end are ignored, so a damaged record lying wholly beyond it is no
    // hole.
    const std::size_t last = std::min<std::size_t>(record.address + record.data.size() - 1, textEnd);
    for (std::size_t at = record.address; at <= last; ++at) {
      if (!good[at]) return "record " + RecordName(record) + " failed its checksum";
    }
  }
  // Without an end mark the text may have been cut short anywhere, so any damaged record counts,
  // wherever it lies. The tape has faults at this point, so the answer is never empty.
  if (!endMarked) {
    for (const Record& record : tape.records) {
      if (!record.checksumGood) return "record " + RecordName(record) + " failed its checksum";
    }
    return "the text runs on to where the tape's faults begin";
  }
  for (const Fault& fault : tape.faults) {
    // A line that could not be read before the text's end may have held it.
    const int line = LineOf(fault);
    if (IsUnreadLine(fault) && line > 0 && line < textEndLine) {
      return "line " + std::to_string(line) + " could not be read";
    }
  }
  return {};
}

bool FitsNoMemory(const Record& record) { return RunsPastTop(record.address, record.data.size()); }

Tape TapeOfRecord(const Record& record) {
  RecordingReading alone;
  alone.records = {record};
  return TapeOfCapture(std::move(alone), {}, TapeReadOptions{});
}

PlacedImage PlaceImage(const Tape& tape, std::optional<std::uint16_t> address) {
  // A dump passes without an address, since the caller may still supply one.
  if (tape.form != TapeForm::BinaryDump && !tape.image.HasAddress()) return {std::nullopt, PlacingRefusal::NothingUsable};
  MemoryImage image = tape.image;
  if (address) {
    // Moving an image from $0200 to $0300 shifts a gap at $0210-$021F to $0310-$031F. Without a
    // start of its own, the shift is 0.
    const int shift = *address - image.start.value_or(*address);
    for (Gap& gap : image.gaps) {
      gap = {static_cast<std::uint16_t>(gap.first + shift), static_cast<std::uint16_t>(gap.last + shift)};
    }
    image.start = *address;
  } else if (!image.HasAddress()) {
    return {std::nullopt, PlacingRefusal::NoAddress};
  }
  return {std::move(image), PlacingRefusal::None};
}

// The image must have a start address, which is read unchecked, and its gaps must be in ascending
// order.
std::vector<Record> RecordsOfRuns(const MemoryImage& image, std::uint8_t id) {
  std::vector<Record> records;
  const std::uint32_t start = *image.start;
  // For 64 bytes at $0200 with a gap at $0210-$021F, the runs are $0200-$020F and $0220-$023F. The
  // 32-bit type lets a run end one past $FFFF without wrapping.
  std::uint32_t runStart = start;
  const auto addRun = [&](std::uint32_t end) {  // one past the run's last address
    // Skips the empty run left by a gap at the very start or end, or by two adjoining gaps.
    if (end <= runStart) return;
    Record record;
    record.id = id;
    record.address = static_cast<std::uint16_t>(runStart);
    record.data.assign(image.bytes.begin() + (runStart - start), image.bytes.begin() + (end - start));
    record.checksum = CassetteChecksum(record.address, record.data);
    record.checksumGood = true;
    records.push_back(std::move(record));
  };
  for (const Gap& gap : image.gaps) {
    addRun(gap.first);
    runStart = gap.last + 1u;
  }
  addRun(start + static_cast<std::uint32_t>(image.bytes.size()));
  return records;
}

}  // namespace vellmor::tape
