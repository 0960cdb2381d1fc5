// SPDX-License-Identifier: MIT
#include "record_reader.h"

#include <algorithm>
#include <utility>

#include "cassette_format.h"
#include "recording_time.h"

namespace vellmor::tape {
namespace {

// SYNs in a row, read bit by bit, that make a record's start.
constexpr int kSynsToLock = 4;
constexpr std::size_t kBitsToLock = 8 * kSynsToLock;
// Characters in a row that had to be guessed before the record counts as lost.
constexpr int kMisreadsToLose = 4;
// An ID, two address bytes and 65536 data bytes, as many as a 16-bit address can reach. The limit
// ends a record whose data end is never recognised.
constexpr std::size_t kMaxFields = 3 + 65536;

std::vector<std::uint8_t> Alphabet(bool withDataEnd) {
  std::vector<std::uint8_t> characters;
  for (int value = 0; value < 16; ++value) characters.push_back(HexDigit(value));
  if (withDataEnd) characters.push_back(kDataEnd);
  return characters;
}

const std::vector<std::uint8_t>& HexDigits() {
  static const std::vector<std::uint8_t> digits = Alphabet(false);
  return digits;
}

const std::vector<std::uint8_t>& HexDigitsOrDataEnd() {
  static const std::vector<std::uint8_t> digits = Alphabet(true);
  return digits;
}

const std::vector<std::uint8_t>& PreambleCharacters() {
  static const std::vector<std::uint8_t> characters{kSyn, kRecordStart};
  return characters;
}

}  // namespace

RecordReader::RecordReader(std::string originName, double doubtLimit)
    : originName_(std::move(originName)), doubtLimit_(doubtLimit) {}

// While searching, the window slides by one bit; after a lock, bits are taken in separate groups
// of eight counted from the end of the SYNs. The request returned concerns the bits that follow,
// so it has to be acted on before the next one is pushed.
ClockRequest RecordReader::Push(const TapeBit& bit) {
  if (stage_ == Stage::Searching) return Search(bit);
  recent_.push_back(bit);
  if (recent_.size() < 8) return {};
  const std::vector<std::uint8_t>* allowed = &HexDigits();
  if (stage_ == Stage::Preamble) allowed = &PreambleCharacters();
  // The data end is allowed only between bytes and once ID and address are in. Anywhere else a
  // character resembling it is read as the nearest hex digit.
  if (stage_ == Stage::Fields && pendingNibble_ < 0 && fields_.size() >= 3) {
    allowed = &HexDigitsOrDataEnd();
  }
  const Character character = Decide(*allowed);
  recent_.clear();
  return Read(character);
}

ClockRequest RecordReader::Search(const TapeBit& bit) {
  recent_.push_back(bit);
  if (recent_.size() > kBitsToLock) recent_.erase(recent_.begin());
  if (recent_.size() < kBitsToLock) return {};
  // Characters arrive lowest bit first. All 32 bits must match, which also fixes where characters
  // begin.
  for (std::size_t i = 0; i < kBitsToLock; ++i) {
    if (recent_[i].one != (((kSyn >> (i % 8)) & 1) != 0)) return {};
  }
  // The SYNs' bits must all be about one length: that length is the record's speed.
  const double period = (recent_.back().end - recent_.front().start) / kBitsToLock;
  // With a mean of 0.010 s, a bit of 0.0075 s to 0.0133 s passes; a single one outside that
  // rejects the whole window.
  for (const TapeBit& synBit : recent_) {
    const double length = synBit.end - synBit.start;
    if (length < 0.75 * period || length > 1.33 * period) return {};
  }
  // Built before recent_ is cleared, since the lock time is the end of its last bit.
  ClockRequest request{ClockRequest::Kind::Lock, recent_.back().end, period};
  synStart_ = recent_.front().start;
  stage_ = Stage::Preamble;
  misreadCount_ = 0;
  recent_.clear();
  return request;
}

// Needs eight bits in recent_ and a list that is not empty. Only the low seven bits are compared,
// so a wrong bit 7 neither changes the choice nor lowers the confidence.
RecordReader::Character RecordReader::Decide(const std::vector<std::uint8_t>& allowed) const {
  Character character;
  character.start = recent_.front().start;
  character.end = recent_.back().end;
  std::uint8_t raw = 0;
  float surest = 1.0f;
  for (int i = 0; i < 8; ++i) {
    if (recent_[i].one) raw |= static_cast<std::uint8_t>(1u << i);
    // Bit 7 is not part of any character the loader takes.
    if (i < 7) surest = std::min(surest, recent_[i].confidence);
  }
  // The allowed character whose differing bits were the least certain.
  float bestCost = 1e9f;
  float secondCost = 1e9f;
  std::uint8_t best = allowed.front();
  for (const std::uint8_t candidate : allowed) {
    float cost = 0.0f;
    for (int i = 0; i < 7; ++i) {
      // The added 0.01 gives even a bit of confidence 0 a cost, so a total of exactly 0 means that
      // all seven bits matched.
      if (((candidate ^ raw) >> i) & 1) cost += recent_[i].confidence + 0.01f;
    }
    if (cost < bestCost) {
      secondCost = bestCost;
      bestCost = cost;
      best = candidate;
    } else if (cost < secondCost) {
      secondCost = cost;
    }
  }
  character.value = best;
  character.asRecorded = bestCost == 0.0f;
  // A guess is surer the further the runner-up lies behind: costs 0.2 and 0.6 give 0.25, a tie
  // gives 0. The factor 0.5 keeps guesses in the lower half of the scale.
  character.confidence =
      character.asRecorded ? surest : 0.5f * (secondCost - bestCost) / (secondCost + bestCost);
  return character;
}

ClockRequest RecordReader::Read(const Character& character) {
  misreadCount_ = character.asRecorded ? 0 : misreadCount_ + 1;
  // The fourth guess in a row is dropped and the record ends where it started; the three before it
  // have already been used.
  if (misreadCount_ >= kMisreadsToLose) return Lost(character.start);
  switch (stage_) {
    case Stage::Preamble:
      if (character.value == kRecordStart) stage_ = Stage::Fields;
      return {};
    case Stage::Fields:
      if (character.value == kDataEnd) {
        stage_ = Stage::Checksum;
        return {};
      }
      // Tested after the data end, so a record of exactly the maximum size can still go on to its
      // checksum.
      if (fields_.size() >= kMaxFields) return Lost(character.start);
      return HexDigitRead(character);
    case Stage::Checksum: {
      const ClockRequest request = HexDigitRead(character);
      if (checksumBytes_.size() < 2) return request;
      // Complete reads the stage and the checksum bytes, so it must run before Reset clears them.
      Complete(character.end);
      Reset();
      return {ClockRequest::Kind::Unlock};
    }
    case Stage::Searching: break;
  }
  return {};
}

ClockRequest RecordReader::HexDigitRead(const Character& character) {
  const int value = HexValue(character.value).value_or(0);
  if (pendingNibble_ < 0) {
    pendingNibble_ = value;
    pendingConfidence_ = character.confidence;
    pendingStart_ = character.start;
    return {};
  }
  // The high digit comes first: A then 5 gives $A5. The byte is only as sure as its weaker digit.
  const auto byte = static_cast<std::uint8_t>(pendingNibble_ << 4 | value);
  const float confidence = std::min(pendingConfidence_, character.confidence);
  pendingNibble_ = -1;
  if (stage_ == Stage::Checksum) {
    checksumBytes_.push_back(byte);
  } else {
    StoreByte(byte, confidence, pendingStart_);
  }
  return {};
}

// The three vectors grow together, so one index finds a byte's value, confidence and start.
void RecordReader::StoreByte(std::uint8_t value, float confidence, double start) {
  fields_.push_back(value);
  fieldConfidence_.push_back(confidence);
  fieldStart_.push_back(start);
}

// A loss among the SYNs leaves neither record nor fault; later on, what was read is kept as an
// incomplete record.
ClockRequest RecordReader::Lost(double at) {
  if (stage_ == Stage::Fields || stage_ == Stage::Checksum) Complete(at);
  Reset();
  return {ClockRequest::Kind::Unlock};
}

void RecordReader::Finish() {
  // The end is that of the last bit of an unfinished character, else the start of the last whole
  // byte, else the start of the SYNs.
  const double end = recent_.empty() ? (fieldStart_.empty() ? synStart_ : fieldStart_.back())
                                     : recent_.back().end;
  if (stage_ == Stage::Fields || stage_ == Stage::Checksum) {
    Complete(end);
  } else if (stage_ == Stage::Preamble) {
    // Torn within the SYNs: nothing of the record but the fact that it began.
    faults_.push_back({AtRecordingTime(end), "record incomplete"});
  }
  Reset();
}

void RecordReader::Complete(double end) {
  const bool complete = stage_ == Stage::Checksum && checksumBytes_.size() == 2;
  Record record;
  if (!fields_.empty()) record.id = fields_[0];
  if (fields_.size() > 1) record.address = fields_[1];
  // The low address byte comes first: $00 then $02 is $0200.
  if (fields_.size() > 2) record.address |= static_cast<std::uint16_t>(fields_[2] << 8);
  if (fields_.size() > 3) {
    record.data.assign(fields_.begin() + 3, fields_.end());
    record.confidence.assign(fieldConfidence_.begin() + 3, fieldConfidence_.end());
  }
  for (std::size_t i = 0; i < record.confidence.size(); ++i) {
    if (record.confidence[i] < doubtLimit_) {
      // The offset counts data bytes, while fieldStart_ also holds ID and address, hence the 3.
      record.doubts.push_back({i, fieldStart_[i + 3], record.confidence[i]});
    }
  }
  record.complete = complete;
  if (complete) {
    record.checksum = static_cast<std::uint16_t>(checksumBytes_[0] | checksumBytes_[1] << 8);
    record.checksumGood = record.checksum == CassetteChecksum(record.address, record.data);
  }
  record.origin.file = originName_;
  record.origin.startSeconds = synStart_;
  record.origin.endSeconds = end;
  // A torn record gets one fault, placed where it broke off; a failed checksum is placed at the
  // record's start.
  if (!complete) {
    faults_.push_back({AtRecordingTime(end), "record incomplete"});
  } else if (!record.checksumGood) {
    faults_.push_back({AtRecordingTime(synStart_), "checksum error"});
  }
  records_.push_back(std::move(record));
}

// Records and faults already gathered stay.
void RecordReader::Reset() {
  stage_ = Stage::Searching;
  recent_.clear();
  misreadCount_ = 0;
  fields_.clear();
  fieldConfidence_.clear();
  fieldStart_.clear();
  pendingNibble_ = -1;
  checksumBytes_.clear();
}

}  // namespace vellmor::tape
