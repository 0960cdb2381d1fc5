// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "memory_image.h"
#include "paper_tape.h"
#include "recording_reading.h"
#include "tape_file.h"

// What becomes of the records read from one or more files: which are copies
// of one another, which one stands for them, what is a fault, what only a
// note and what the image holds. Every such decision is taken here, for the
// command line and the window alike; the words come from tape_words.h.
namespace vellmor::tape {

// One tape of the records of one or more recordings (several digitisations
// of one cassette), named `file`:
// - copies are merged (see GroupCopies); a copy made good by another, or by
//   a vote, is a note at its own file and time that says how;
// - a record whose checksum still fails is a fault naming its doubtful
//   bytes, a torn record one saying so; with RecordChoice::DamagedToo both
//   go into the image and their faults say the data was used anyway;
// - a torn copy of a record another copy read well is a damaged copy: a note;
// - two good records with the same ID, address and length but other data
//   are both kept, with a note;
// - a record that runs past $FFFF, torn or not, is a fault and is left out.
// Faults and notes name their own file when there are several.
[[nodiscard]] Tape TapeFromRecordings(std::vector<RecordingReading> readings,
                                      const std::string& file, const TapeReadOptions& options);

// The tape of a live capture as it stands, for what `record` and the
// recording dialog say while and after they listen: `decoded` holds the
// records and faults the decoder gave so far, with the capture's `file`
// (the WAV it is saved to) and `seconds` (how long it has run), and
// `captureFaults` the capture's own faults (sound lost, each "at TIME" with
// its length). The records are assembled exactly as TapeFromRecordings()
// assembles the saved capture when it is opened (copies, repairs, records
// past $FFFF), so that the two accounts agree; the capture's faults take
// their place in time in the account (tape_account.h).
[[nodiscard]] Tape TapeOfCapture(RecordingReading decoded, std::vector<Fault> captureFaults,
                                 const TapeReadOptions& options);

// True for a record that fits no memory (it runs past $FFFF): never told as
// a record read, live either, but as the fault the capture's account will
// hold, the account of TapeOfRecord().
[[nodiscard]] bool FitsNoMemory(const Record& record);
// One record read live as a tape of its own, for what its account says.
[[nodiscard]] Tape TapeOfRecord(const Record& record);

// The ID a record gets when the user names none.
inline constexpr std::uint8_t kDefaultRecordId = 0x01;

// The records a KIM-1 loads an image from: one for each run of loaded
// bytes, all of ID `id`; a gap is left as it is in the KIM-1's memory, never
// written over with zeros.
[[nodiscard]] std::vector<Record> RecordsOfRuns(const MemoryImage& image, std::uint8_t id);

// A tape's memory image where it is to be loaded: at `address` when one is
// given (its gaps moved along), else where the tape put it. No image when
// the tape gave none (not a dump, and nothing placed: NothingUsableReason
// says why), nor for a dump with no address given.
enum class PlacingRefusal { None, NothingUsable, NoAddress };
struct PlacedImage {
  std::optional<MemoryImage> image;
  PlacingRefusal refusal = PlacingRefusal::None;
};
[[nodiscard]] PlacedImage PlaceImage(const Tape& tape, std::optional<std::uint16_t> address);

// The tape of a paper tape's reading: with RecordChoice::DamagedToo a
// record whose checksum failed goes into the image, and its fault says so.
[[nodiscard]] Tape TapeFromPaperTape(PaperTapeReading reading, const std::string& file,
                                     const TapeReadOptions& options);

// True when the record may go into an image or a file under `choice`: a
// good one always, a damaged or torn one only when the user asked for them.
[[nodiscard]] bool IsUsable(const Record& record, RecordChoice choice);

// Where a text read from `tape`'s image would take bytes that were never
// read, when the text runs up to `textEnd` (the last address it uses; the
// image's last address when the text has no end mark): "" when it takes
// none, else what is missing ("$2018-$202F never loaded"). A tape without
// faults has no holes: its gaps are as it was punched.
[[nodiscard]] std::string HoleInText(const Tape& tape, std::uint32_t textEnd, bool endMarked);

}  // namespace vellmor::tape
