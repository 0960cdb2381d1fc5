// SPDX-License-Identifier: MIT
#include "paper_tape.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "cassette_format.h"
#include "hex_text.h"
#include "memory_image.h"

namespace vellmor::tape {
namespace {

// Reads paper tape text into records and writes a memory image back as such text. The parser walks
// the characters once, collects faults instead of stopping at them, and resumes at the next record
// mark after a bad line. Both directions use the same sum over count, address and data, and both
// close the tape with a record of count zero whose address field holds the number of data records.
// The writer carries the checksum error of damaged records over, so that reading its text back
// still shows them as damaged.
constexpr char kRecordMark = ';';
constexpr char kXoff = 0x13;
// Two digits of count and four of address, the mark not included.
constexpr std::size_t kCountAndAddressDigits = 6;

bool IsIgnorableBeforeTape(char ch) {
  return ch == '\r' || ch == '\n' || ch == '\0' || ch == kXoff || ch == ' ' || ch == '\t';
}

// A mark ends a line too, so a record cut short does not swallow the one that follows it on the
// same line.
bool EndsRecordLine(char ch) { return ch == '\r' || ch == '\n' || ch == kRecordMark; }

// Walks the text once, counting lines as it goes: LF, CR LF and a lone CR
// each end a line.
class PaperTapeParser {
 public:
  // Both the text and the file name are held by reference and must outlive the parser.
  PaperTapeParser(std::string_view text, const std::string& file) : text_(text), file_(file) {}

  // Each turn consumes at least one character, so the loop ends on any input. The result is moved
  // out at the end, so a parser serves for one run.
  PaperTapeReading Run() {
    while (pos_ < text_.size()) {
      if (text_[pos_] == kRecordMark) {
        ReadRecord();
      } else {
        Skip();
      }
    }
    if (!reading_.lastRecordRead) {
      AddFault(line_, "the tape ends without its last record");
    }
    return std::move(reading_);
  }

 private:
  enum class ByteRead { Read, NotHex, LineEnded };

  struct LineFault {};

  void Skip() {
    const char ch = text_[pos_++];
    // In a CR LF pair the CR is passed over and the LF counts the line.
    if (ch == '\n' || (ch == '\r' && (pos_ >= text_.size() || text_[pos_] != '\n'))) ++line_;
  }

  void AddFault(int line, std::string what) {
    reading_.faults.push_back({"line " + std::to_string(line), std::move(what)});
  }

  // One byte as two hex digits; a fault ends the record.
  std::uint8_t ReadByte() {
    int value = 0;
    for (int digit = 0; digit < 2; ++digit) {
      // The offending character is not consumed: Run() still has to count a line end or start a
      // record at a mark.
      if (pos_ >= text_.size() || EndsRecordLine(text_[pos_])) {
        AddFault(recordLine_, kLineTooShort);
        throw LineFault{};
      }
      const std::optional<int> nibble = HexDigitValue(text_[pos_]);
      if (!nibble) {
        AddFault(recordLine_, kNotAHexDigit);
        throw LineFault{};
      }
      value = value * 16 + *nibble;
      ++pos_;
    }
    return static_cast<std::uint8_t>(value);
  }

  void ReadRecord() {
    recordLine_ = line_;
    ++pos_;  // the ";"
    try {
      const std::uint8_t count = ReadByte();
      // Two tapes joined: the second is read too, and the join reported.
      if (reading_.lastRecordRead) {
        AddFault(recordLine_, "record after the last record");
        // The second tape needs a last record of its own, and its count starts again from zero.
        reading_.lastRecordRead = false;
        dataRecordsSeen_ = 0;
      }
      // A data record counts once its count is read, even if the rest of
      // its line is lost: the last record counts every one punched.
      if (count != 0) ++dataRecordsSeen_;
      const std::uint8_t high = ReadByte();
      const std::uint8_t low = ReadByte();
      // The sum covers count, both address bytes and the data: 02 0200 A9 01 gives 02+02+00+A9+01
      // = $00AE. It is kept to 16 bits, as 255 bytes of $FF at $FFFF would exceed them.
      std::uint16_t sum = static_cast<std::uint16_t>(count + high + low);
      const auto address = static_cast<std::uint16_t>(high << 8 | low);
      if (count == 0) {
        ReadLastRecord(address, sum);
        return;
      }
      Record record;
      record.address = address;
      record.data.reserve(count);
      for (int index = 0; index < count; ++index) {
        record.data.push_back(ReadByte());
        sum = static_cast<std::uint16_t>(sum + record.data.back());
      }
      record.checksum = ReadChecksum();
      CheckLineEnd();
      // A record with a wrong checksum is kept and marked; whether to use it is left to the
      // caller.
      record.checksumGood = record.checksum == sum;
      record.origin = {file_, recordLine_, recordLine_};
      if (!record.checksumGood) AddFault(recordLine_, kChecksumError);
      if (RunsPastTop(address, record.data.size())) {
        AddFault(recordLine_, "record runs past $FFFF");
        return;
      }
      reading_.records.push_back(std::move(record));
    } catch (const LineFault&) {
      // Reported; the rest of the line is ignored like anything before a ";".
    }
  }

  // After the checksum only the line's end may follow (NULs and XOFF too,
  // which a punch adds).
  void CheckLineEnd() {
    // Only looks ahead: pos_ stays put, so Run() passes over these characters itself and keeps the
    // line count right.
    for (std::size_t at = pos_; at < text_.size() && !EndsRecordLine(text_[at]); ++at) {
      const char ch = text_[at];
      if (ch != '\0' && ch != kXoff && ch != ' ' && ch != '\t') {
        AddFault(recordLine_, "characters after the checksum");
        return;
      }
    }
  }

  std::uint16_t ReadChecksum() {
    const std::uint8_t high = ReadByte();
    const std::uint8_t low = ReadByte();
    return static_cast<std::uint16_t>(high << 8 | low);
  }

  void ReadLastRecord(std::uint16_t recordCount, std::uint16_t sum) {
    // Read before lastRecordRead is set, so a last record torn within its checksum does not count
    // as one.
    const std::uint16_t checksum = ReadChecksum();
    CheckLineEnd();
    reading_.lastRecordRead = true;
    if (checksum != sum) AddFault(recordLine_, kChecksumError);
    if (recordCount != dataRecordsSeen_) {
      AddFault(recordLine_, "the last record counts " + std::to_string(recordCount) +
                                " records, the tape holds " + std::to_string(dataRecordsSeen_));
    }
  }

  std::string_view text_;
  const std::string& file_;
  std::size_t pos_ = 0;
  int line_ = 1;
  int recordLine_ = 1;
  int dataRecordsSeen_ = 0;
  PaperTapeReading reading_;
};

void AppendHexByte(std::string& text, std::uint8_t byte) { text += HexByte(byte); }

// With a count of 0 `data` is not read and may be null. A `slip` other than 0 makes the written
// checksum wrong by that amount.
void AppendRecord(std::string& text, std::uint8_t count, std::uint16_t address,
                  const std::uint8_t* data, std::uint16_t slip = 0) {
  text += "\r\n";
  text.append(6, '\0');
  text += kRecordMark;
  const auto high = static_cast<std::uint8_t>(address >> 8);
  const auto low = static_cast<std::uint8_t>(address & 0xFF);
  std::uint16_t sum = static_cast<std::uint16_t>(count + high + low);
  AppendHexByte(text, count);
  AppendHexByte(text, high);
  AppendHexByte(text, low);
  for (std::size_t index = 0; index < count; ++index) {
    AppendHexByte(text, data[index]);
    sum = static_cast<std::uint16_t>(sum + data[index]);
  }
  sum = static_cast<std::uint16_t>(sum + slip);
  AppendHexByte(text, static_cast<std::uint8_t>(sum >> 8));
  AppendHexByte(text, static_cast<std::uint8_t>(sum & 0xFF));
}

// How far a damaged record's checksum as read is from the sum of its data,
// in the sum of its own form (a paper tape's line, a cassette record).
std::uint16_t ChecksumSlip(const Record& record) {
  std::uint16_t sum = 0;
  if (record.origin.firstLine > 0) {
    sum = static_cast<std::uint16_t>(record.data.size() + (record.address >> 8) + (record.address & 0xFF));
    for (const std::uint8_t byte : record.data) sum = static_cast<std::uint16_t>(sum + byte);
  } else {
    sum = CassetteChecksum(record.address, record.data);
  }
  // The difference wraps at 16 bits, and so does adding it back: read $00B0 against a sum of $00B3
  // gives $FFFD, which again lands 3 below the sum.
  return static_cast<std::uint16_t>(record.checksum - sum);
}

}  // namespace

// Judges by the first record's mark, count and address alone; no checksum is looked at.
bool LooksLikePaperTape(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size() && IsIgnorableBeforeTape(bytes[at])) ++at;
  if (at >= bytes.size() || bytes[at] != kRecordMark) return false;
  for (std::size_t digit = 1; digit <= kCountAndAddressDigits; ++digit) {
    if (at + digit >= bytes.size() || !HexDigitValue(bytes[at + digit])) return false;
  }
  return true;
}

// One data record with a good checksum is enough. The last record is not among `records`, so a
// tape holding nothing else gives false.
bool ReadsAsPaperTape(const PaperTapeReading& reading) {
  return std::any_of(reading.records.begin(), reading.records.end(),
                     [](const Record& record) { return record.checksumGood; });
}

PaperTapeReading ReadPaperTape(std::string_view text, const std::string& file) {
  return PaperTapeParser(text, file).Run();
}

std::string PaperTapeText(const MemoryImage& image, const std::vector<Record>& damaged) {
  const std::uint16_t start = image.start.value_or(0);
  // An image without bytes needs no address; its text is just a last record counting 0.
  if (!image.start && !image.bytes.empty()) {
    throw std::invalid_argument("a binary dump has no address");
  }
  if (RunsPastTop(start, image.bytes.size())) {
    throw std::invalid_argument(std::to_string(image.bytes.size()) + " bytes from " +
                                AddressText(start) + " run past $FFFF");
  }
  std::string text;
  // Per record: line end, NULs, mark, count, address, data, checksum.
  const std::size_t recordsAtMost = image.bytes.size() / kPaperTapeRecordSize + image.gaps.size() + 1;
  // 19 is 2 for the line end, 6 NULs, the mark, and 2, 4 and 4 digits for count, address and
  // checksum; the 32 hold the last record and the final line end.
  text.reserve(image.bytes.size() * 2 + recordsAtMost * 19 + 32);
  std::size_t records = 0;
  std::size_t offset = 0;
  auto gap = image.gaps.begin();
  while (offset < image.bytes.size()) {
    const std::size_t address = start + offset;
    if (gap != image.gaps.end() && address >= gap->first) {
      // Jumps to the first address after the gap: from start $0200, a gap $0210-$02FF moves the
      // offset from $10 to $100. The gaps must be in ascending order, since the iterator only
      // moves forward.
      offset = gap->last + 1u - start;
      ++gap;
      continue;
    }
    const std::size_t runEnd = gap != image.gaps.end() ? gap->first - start : image.bytes.size();
    // Cut at the next gap, so the filler zeros in the image are not punched as data.
    const std::size_t count = std::min(kPaperTapeRecordSize, runEnd - offset);
    std::uint16_t slip = 0;
    for (const Record& record : damaged) {
      // Both ranges exclude their end, so a damaged record that merely touches this line leaves
      // its checksum alone.
      const bool overlaps = record.address < address + count && address < record.address + record.data.size();
      if (!record.checksumGood && overlaps) slip = static_cast<std::uint16_t>(slip + ChecksumSlip(record));
    }
    AppendRecord(text, static_cast<std::uint8_t>(count), static_cast<std::uint16_t>(address),
                 image.bytes.data() + offset, slip);
    ++records;
    offset += count;
  }
  AppendRecord(text, 0, static_cast<std::uint16_t>(records), nullptr);
  text += "\r\n";
  return text;
}

}  // namespace vellmor::tape
