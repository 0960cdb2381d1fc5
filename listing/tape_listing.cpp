// SPDX-License-Identifier: MIT
#include "tape_listing.h"

#include <stdexcept>

#include "hex_text.h"
#include "output_names.h"
#include "recording_time.h"
#include "tape_words.h"

namespace vellmor::listing {
namespace {

// A paper tape of a full memory has thousands of records; the header names
// the first ones and counts the rest.
constexpr std::size_t kRecordsNamed = 8;

// "line 3, $0200-$0217, checksum $0ABC good": where a record stands and
// whether it held.
std::string RecordText(tape::TapeForm form, const tape::Record& record) {
  std::string text;
  if (form == tape::TapeForm::PaperTape) {
    // A paper tape is text, so a record is found by its line; a recording has no lines and gives
    // the ID and the time span instead.
    text = "line " + std::to_string(record.origin.firstLine);
  } else {
    text = "ID " + tape::HexByte(record.id) + " at " +
           tape::FormatRecordingTime(record.origin.startSeconds) + "-" +
           tape::FormatRecordingTime(record.origin.endSeconds);
  }
  text += ", " + tape::RecordRange(record);
  // The 16-bit checksum is written high byte first: $0ABC shifted right by 8 gives 0A, and the
  // cast of the whole value keeps BC.
  text += ", checksum $" + tape::HexByte(static_cast<std::uint8_t>(record.checksum >> 8)) +
          tape::HexByte(static_cast<std::uint8_t>(record.checksum)) +
          (record.checksumGood ? " good" : " bad") + tape::RepairCount(record);
  if (!record.complete) text += ", incomplete";
  return text;
}

// Reads the start address without checking it, so the image must have one.
std::string ImageWhat(const tape::MemoryImage& image) {
  return tape::RangeText(*image.start, image.LastAddress()) + ", " +
         tape::Counted(image.bytes.size(), "byte") + ", listing";
}

// The name the header's command assembles: the listing's own, or for
// standard output the one it would have had.
std::string SourceName(const std::string& target, const std::string& file) {
  // The header's command needs a real file name, which "-" is not. The empty last argument means
  // that no output directory is given.
  return target == "-" ? tape::OutputPathWithExtension(file, ".s", {}) : target;
}

}  // namespace

// The image must have an address by now, because ImageWhat reads it for every form of tape.
TapeListing ImageListing(const tape::Tape& tape, const tape::MemoryImage& image,
                         const std::vector<std::uint16_t>& entries, const ListingTargets& targets) {
  TapeListing listing;
  // An explicit output wins over the directory. The target has to be settled before SourceName
  // reads it below.
  listing.target = targets.output ? *targets.output
                                  : tape::OutputPathWithExtension(tape.file, ".s", targets.directory);
  listing.request.image = image;
  listing.request.entries = entries;
  listing.request.sourceName = SourceName(listing.target, tape.file);
  std::vector<std::string>& origin = listing.request.origin;
  origin.push_back("From " + tape.file + " (" + tape::FormText(tape.form) + ")");
  if (tape.form == tape::TapeForm::BinaryDump) {
    origin.back() += ", loaded at " + tape::AddressText(*image.start);
  } else {
    // Both sides are optional addresses; the move is mentioned only when the image no longer
    // starts where the tape put it.
    if (image.start != tape.image.start) {
      origin.back() += ", moved to " + tape::AddressText(*image.start);
    }
    std::size_t named = 0;
    for (const tape::Record& record : tape.records) {
      // Tested before a record is added, so a tape of exactly eight records gets no closing line,
      // while one of ten names eight and ends with "and 2 more records".
      if (named == kRecordsNamed) {
        origin.push_back("and " + tape::Counted(tape.records.size() - named, "more record"));
        break;
      }
      origin.push_back("Record " + std::to_string(++named) + ": " + RecordText(tape.form, record));
    }
  }
  listing.what = ImageWhat(image);
  return listing;
}

// The pointers lead into tape.records, so the tape must outlive them and its record list must not
// change meanwhile.
std::vector<const tape::Record*> ChosenRecords(const tape::Tape& tape, bool useDamaged) {
  std::vector<const tape::Record*> chosen;
  for (const tape::Record& record : tape.records) {
    // A record without data is left out even when damaged ones are wanted, as there would be no
    // bytes to list.
    if ((record.checksumGood || useDamaged) && !record.data.empty()) chosen.push_back(&record);
  }
  return chosen;
}

std::vector<TapeListing> RecordListings(const tape::Tape& tape,
                                        const std::vector<const tape::Record*>& chosen,
                                        const std::vector<std::uint16_t>& entries,
                                        const ListingTargets& targets) {
  std::vector<std::uint8_t> ids;
  for (const tape::Record* record : chosen) ids.push_back(record->id);
  // Several listings may all go to standard output, but a single named file can't hold one each.
  // This is checked before any listing is built.
  if (targets.output && *targets.output != "-" && chosen.size() > 1) {
    throw std::invalid_argument(tape::Counted(chosen.size(), "record") +
                                " give as many listings: leave out --output for one file each");
  }
  // The names are made for all records together and matched by position, so ids and chosen must
  // keep the same order.
  const std::vector<std::string> names =
      targets.loneAsTape ? tape::RecordFileNames(tape.file, ids, targets.directory, ".s")
                         : tape::RecordDumpNames(tape.file, ids, targets.directory, ".s");
  std::vector<TapeListing> listings;
  for (std::size_t index = 0; index < chosen.size(); ++index) {
    const tape::Record& record = *chosen[index];
    TapeListing listing;
    listing.target = targets.output ? *targets.output : names[index];
    // The choice was made when the records were picked; DamagedToo keeps a damaged one from being
    // dropped here.
    listing.request.image =
        tape::LayOutRecords({record}, tape::RecordChoice::DamagedToo);
    listing.request.entries = entries;
    listing.request.sourceName = SourceName(listing.target, names[index]);
    // Counts the chosen records, not those on the tape: with two of five left out, the first reads
    // "record 1 of 3".
    listing.request.origin = {"From " + tape.file + " (recording), record " +
                                  std::to_string(index + 1) + " of " +
                                  std::to_string(chosen.size()),
                              "Record: " + RecordText(tape.form, record)};
    // Needs the image laid out above, whose address and size it tells.
    listing.what = "ID " + tape::HexByte(record.id) + ", " + ImageWhat(listing.request.image);
    listings.push_back(std::move(listing));
  }
  return listings;
}

// The target is passed separately because listing.target may be "-", which is not what the user
// should read.
std::string WrittenLine(const std::string& file, const TapeListing& listing,
                        const std::string& shownTarget) {
  return file + ": " + listing.what + " -> " + shownTarget;
}

}  // namespace vellmor::listing
