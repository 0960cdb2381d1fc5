// SPDX-License-Identifier: MIT
#include "record_reader.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "checksum_repair.h"

#include "cassette_format.h"
#include "recording_time.h"

namespace vellmor::tape {
namespace {

// SYNs in a row, read bit by bit, that make a record's start.
constexpr int kSynsToLock = 4;
constexpr std::size_t kBitsToLock = 8 * kSynsToLock;
// Characters in a row that had to be guessed before the record counts as lost.
constexpr int kMisreadsToLose = 4;
constexpr double kLongestDropout = 0.06;
constexpr std::size_t kMaxFields = 3 + 65536;
// A leader whose SYNs the timing does not show: after this many bits in a
// row that are nearly all of one length (a clean leader shows its SYNs
// within the first 40), the leader is read on trial with the clock locked
// to that length, for as many bits as four SYNs take at most to appear.
constexpr std::size_t kEvenBitsToTry = 64;
constexpr double kEvenShare = 0.5;
constexpr double kEvenTolerance = 0.15;
constexpr std::size_t kTrialBits = 96;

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

const std::vector<std::uint8_t>& EotOrHexDigits() {
  static const std::vector<std::uint8_t> characters = [] {
    std::vector<std::uint8_t> all = Alphabet(false);
    all.push_back(kEot);
    return all;
  }();
  return characters;
}

const std::vector<std::uint8_t>& PreambleCharacters() {
  static const std::vector<std::uint8_t> characters{kSyn, kRecordStart};
  return characters;
}

// The speed whose bit length lies nearest (by ratio) to the one measured.
int HypertapeOf(double period) {
  const ThirdLength normal = ThirdLengthAt(TapeSpeed::Normal);
  const double normalPeriod =
      normal.highHalfCycles * 0.5 / kHighTone + 2.0 * normal.lowHalfCycles * 0.5 / kLowTone;
  int nearest = 1;
  double nearestDistance = 1e9;
  for (const int factor : {1, 2, 3, 6}) {
    const double distance = std::fabs(std::log(period * factor / normalPeriod));
    if (distance < nearestDistance) {
      nearestDistance = distance;
      nearest = factor;
    }
  }
  return nearest;
}

}  // namespace

RecordReader::RecordReader(std::string originName, double doubtLimit)
    : originName_(std::move(originName)), doubtLimit_(doubtLimit) {}

ClockRequest RecordReader::Push(const TapeBit& bit) {
  if (stage_ == Stage::Searching) return Search(bit);
  if (stage_ == Stage::Trying) return Try(bit);
  recent_.push_back(bit);
  if (recent_.size() < 8) return {};
  const std::vector<std::uint8_t>* allowed = &HexDigits();
  if (stage_ == Stage::Preamble) allowed = &PreambleCharacters();
  if (stage_ == Stage::Fields && pendingNibble_ < 0 && fields_.size() >= 3) {
    allowed = &HexDigitsOrDataEnd();
  }
  if (stage_ == Stage::End) allowed = &EotOrHexDigits();
  const Character character = Decide(*allowed);
  recent_.clear();
  return Read(character);
}

bool RecordReader::SynsInRecentBits() const {
  if (recent_.size() < kBitsToLock) return false;
  for (std::size_t i = 0; i < kBitsToLock; ++i) {
    if (recent_[i].one != (((kSyn >> (i % 8)) & 1) != 0)) return false;
  }
  return true;
}

ClockRequest RecordReader::Search(const TapeBit& bit) {
  recent_.push_back(bit);
  if (recent_.size() > kBitsToLock) recent_.erase(recent_.begin());
  if (recent_.size() < kBitsToLock) return {};
  std::vector<double> lengths;
  lengths.reserve(kBitsToLock);
  for (const TapeBit& recentBit : recent_) lengths.push_back(recentBit.end - recentBit.start);
  if (SynsInRecentBits()) {
    // The SYNs' bits must all be about one length: that length is the record's speed.
    const double period = (recent_.back().end - recent_.front().start) / kBitsToLock;
    const bool even = std::all_of(lengths.begin(), lengths.end(), [period](double length) {
      return length >= 0.75 * period && length <= 1.33 * period;
    });
    if (even) {
      ClockRequest request{ClockRequest::Kind::Lock, recent_.back().end, period};
      period_ = period;
      synStart_ = recent_.front().start;
      stage_ = Stage::Preamble;
      misreadCount_ = 0;
      recent_.clear();
      evenBits_ = 0;
      return request;
    }
  }
  // Nearly all of one length (the median's), with the SYNs not shown.
  std::nth_element(lengths.begin(), lengths.begin() + kBitsToLock / 2, lengths.end());
  const double median = lengths[kBitsToLock / 2];
  const auto near = [median](double length) { return std::fabs(length - median) <= kEvenTolerance * median; };
  const auto nearCount = std::count_if(lengths.begin(), lengths.end(), near);
  evenBits_ = nearCount >= static_cast<std::ptrdiff_t>(kEvenShare * kBitsToLock) ? evenBits_ + 1 : 0;
  if (evenBits_ < kEvenBitsToTry || !near(bit.end - bit.start)) return {};
  stage_ = Stage::Trying;
  trialBits_ = 0;
  evenBits_ = 0;
  recent_.clear();
  return {ClockRequest::Kind::Lock, bit.end, median};
}

ClockRequest RecordReader::Try(const TapeBit& bit) {
  recent_.push_back(bit);
  if (recent_.size() > kBitsToLock) recent_.erase(recent_.begin());
  if (SynsInRecentBits()) {
    // Found: the characters are framed from here, the clock stays as it is.
    period_ = (recent_.back().end - recent_.front().start) / kBitsToLock;
    synStart_ = recent_.front().start;
    stage_ = Stage::Preamble;
    misreadCount_ = 0;
    recent_.clear();
    return {};
  }
  if (++trialBits_ < kTrialBits) return {};
  Reset();
  return {ClockRequest::Kind::Unlock};
}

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
  // The allowed characters whose differing bits were the least certain,
  // kept in order (insertion into a short list).
  for (const std::uint8_t candidate : allowed) {
    float cost = 0.0f;
    for (int i = 0; i < 7; ++i) {
      if (((candidate ^ raw) >> i) & 1) cost += recent_[i].confidence + 0.01f;
    }
    int at = character.rankedCount;
    while (at > 0 && character.cost[at - 1] > cost) --at;
    if (at >= kRanked) continue;
    const int last = std::min(character.rankedCount, kRanked - 1);
    for (int i = last; i > at; --i) {
      character.ranked[i] = character.ranked[i - 1];
      character.cost[i] = character.cost[i - 1];
    }
    character.ranked[at] = candidate;
    character.cost[at] = cost;
    character.rankedCount = std::min(character.rankedCount + 1, kRanked);
  }
  const float bestCost = character.cost[0];
  const float secondCost = character.rankedCount > 1 ? character.cost[1] : 1e9f;
  character.value = character.ranked[0];
  character.asRecorded = bestCost == 0.0f;
  character.confidence =
      character.asRecorded ? surest : 0.5f * (secondCost - bestCost) / (secondCost + bestCost);
  return character;
}

ClockRequest RecordReader::Read(const Character& character) {
  if (character.asRecorded || misreadCount_ == 0) lastReadWell_ = character.start;
  misreadCount_ = character.asRecorded ? 0 : misreadCount_ + 1;
  // A dropout of a few dozen milliseconds covers several characters at
  // Hypertape speeds: the record is lost only after longer than that.
  if (misreadCount_ >= kMisreadsToLose && character.end - lastReadWell_ > kLongestDropout) {
    return Lost(character.start);
  }
  switch (stage_) {
    case Stage::Preamble:
      if (character.value == kSyn && character.asRecorded) ++leaderSyns_;
      if (character.value == kRecordStart) {
        stage_ = Stage::Fields;
        recordStartSure_ = character.asRecorded && character.start < lastReadWell_ + 1e-9 &&
                           character.confidence >= doubtLimit_;
      }
      return {};
    case Stage::Fields:
      if (character.value == kDataEnd) {
        stage_ = Stage::Checksum;
        afterDataEnd_.assign(1, character);
        return {};
      }
      if (fields_.size() >= kMaxFields) return Lost(character.start);
      return HexDigitRead(character);
    case Stage::Checksum: {
      afterDataEnd_.push_back(character);
      const ClockRequest request = HexDigitRead(character);
      if (checksumBytes_.size() < 2) return request;
      stage_ = Stage::End;
      return request;
    }
    case Stage::End:
      return End(character);
    case Stage::Searching:
    case Stage::Trying: break;
  }
  return {};
}

ClockRequest RecordReader::End(const Character& character) {
  const double checksumEnd = afterDataEnd_.back().end;
  const bool sumMet =
      fields_.size() >= 3 &&
      static_cast<std::uint16_t>(checksumBytes_[0] | checksumBytes_[1] << 8) ==
          CassetteChecksum(static_cast<std::uint16_t>(fields_[1] | fields_[2] << 8),
                           std::vector<std::uint8_t>(fields_.begin() + 3, fields_.end()));
  if (character.value == kEot || sumMet) {
    Complete(checksumEnd);
    Reset();
    return {ClockRequest::Kind::Unlock};
  }
  // No EOT after a checksum that fails: the `/` was a data digit misread
  // (noise in a dropout makes one now and then). It becomes its likeliest
  // hex digit, and what was taken for the checksum is data again.
  std::vector<Character> replay = std::move(afterDataEnd_);
  replay.push_back(character);
  Character& dataEnd = replay.front();
  int digit = -1;
  for (int i = 1; i < dataEnd.rankedCount && digit < 0; ++i) {
    if (HexValue(dataEnd.ranked[i])) digit = i;
  }
  if (digit < 0) {
    Complete(checksumEnd);
    Reset();
    return {ClockRequest::Kind::Unlock};
  }
  // Kept as a guess: its bits did not say this digit.
  std::swap(dataEnd.ranked[0], dataEnd.ranked[digit]);
  std::swap(dataEnd.cost[0], dataEnd.cost[digit]);
  dataEnd.value = dataEnd.ranked[0];
  dataEnd.asRecorded = false;
  dataEnd.confidence = 0.0f;
  stage_ = Stage::Fields;
  checksumBytes_.clear();
  checksumDoubts_.clear();
  pendingNibble_ = -1;
  afterDataEnd_.clear();
  ClockRequest request;
  for (const Character& replayed : replay) {
    if (stage_ != Stage::Fields) break;
    request = Read(replayed);
    if (request.kind != ClockRequest::Kind::Keep) break;
  }
  return request;
}

ClockRequest RecordReader::HexDigitRead(const Character& character) {
  const int value = HexValue(character.value).value_or(0);
  if (pendingNibble_ < 0) {
    pendingNibble_ = value;
    pendingCharacter_ = character;
    return {};
  }
  const auto byte = static_cast<std::uint8_t>(pendingNibble_ << 4 | value);
  const float confidence = std::min(pendingCharacter_.confidence, character.confidence);
  const double start = pendingCharacter_.start;
  pendingNibble_ = -1;
  std::vector<std::uint8_t> alternatives;
  if (confidence < doubtLimit_) alternatives = ByteAlternatives(pendingCharacter_, character);
  if (stage_ == Stage::Checksum) {
    if (confidence < doubtLimit_) {
      checksumDoubts_.push_back({checksumBytes_.size(), start, confidence, std::move(alternatives)});
    }
    checksumBytes_.push_back(byte);
  } else {
    StoreByte(byte, confidence, start, std::move(alternatives));
  }
  return {};
}

std::vector<std::uint8_t> RecordReader::ByteAlternatives(const Character& high, const Character& low) {
  struct Candidate {
    float cost;
    std::uint8_t value;
  };
  std::vector<Candidate> candidates;
  for (int h = 0; h < high.rankedCount; ++h) {
    for (int l = 0; l < low.rankedCount; ++l) {
      if (h == 0 && l == 0) continue;
      const auto value = static_cast<std::uint8_t>(HexValue(high.ranked[h]).value_or(0) << 4 |
                                                   HexValue(low.ranked[l]).value_or(0));
      candidates.push_back({high.cost[h] + low.cost[l], value});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
  std::vector<std::uint8_t> values;
  for (const Candidate& candidate : candidates) {
    if (values.size() == kRanked) break;
    values.push_back(candidate.value);
  }
  return values;
}

void RecordReader::StoreByte(std::uint8_t value, float confidence, double start,
                             std::vector<std::uint8_t> alternatives) {
  if (confidence < doubtLimit_) fieldAlternatives_.emplace_back(fields_.size(), std::move(alternatives));
  fields_.push_back(value);
  fieldConfidence_.push_back(confidence);
  fieldStart_.push_back(start);
}

ClockRequest RecordReader::Lost(double at) {
  if (stage_ == Stage::End) {
    Complete(afterDataEnd_.back().end);
  } else if (stage_ == Stage::Preamble || stage_ == Stage::Fields || stage_ == Stage::Checksum) {
    // Its leader and SYNs were heard: a record, however little of it was read.
    ForgetGuessedRun();
    Complete(at);
  }
  Reset();
  return {ClockRequest::Kind::Unlock};
}

void RecordReader::ForgetGuessedRun() {
  // The characters since the last one read well were guessed from what
  // lost the record (hiss, a ruined stretch), and so were the doubtful
  // bytes just before them (hiss makes a hex digit now and then): none of
  // them is the record's.
  if (stage_ == Stage::Checksum) {
    if (afterDataEnd_.front().start < lastReadWell_) return;
    stage_ = Stage::Fields;
    checksumBytes_.clear();
    checksumDoubts_.clear();
    afterDataEnd_.clear();
  }
  pendingNibble_ = -1;
  while (!fieldStart_.empty() &&
         (fieldStart_.back() >= lastReadWell_ || fieldConfidence_.back() < doubtLimit_)) {
    fields_.pop_back();
    fieldConfidence_.pop_back();
    fieldStart_.pop_back();
  }
  while (!fieldAlternatives_.empty() && fieldAlternatives_.back().first >= fields_.size()) {
    fieldAlternatives_.pop_back();
  }
  if (stage_ == Stage::Fields && fields_.empty() && !recordStartSure_) stage_ = Stage::Preamble;
}

void RecordReader::Finish() {
  const double end = recent_.empty() ? (fieldStart_.empty() ? synStart_ : fieldStart_.back())
                                     : recent_.back().end;
  if (stage_ == Stage::End) {
    // The sound ends where the EOT would follow: the record is whole.
    Complete(afterDataEnd_.back().end);
  } else if (stage_ == Stage::Fields || stage_ == Stage::Checksum) {
    Complete(end);
  } else if (stage_ == Stage::Preamble) {
    // Torn within the SYNs: nothing of the record but the fact that it began.
    faults_.push_back({AtRecordingTime(end), "record incomplete"});
  }
  Reset();
}

void RecordReader::Complete(double end) {
  const bool complete =
      (stage_ == Stage::Checksum || stage_ == Stage::End) && checksumBytes_.size() == 2;
  Record record;
  record.idRead = !fields_.empty();
  record.addressRead = fields_.size() > 2;
  if (!fields_.empty()) record.id = fields_[0];
  if (fields_.size() > 1) record.address = fields_[1];
  if (fields_.size() > 2) record.address |= static_cast<std::uint16_t>(fields_[2] << 8);
  if (fields_.size() > 3) {
    record.data.assign(fields_.begin() + 3, fields_.end());
    record.confidence.assign(fieldConfidence_.begin() + 3, fieldConfidence_.end());
  }
  for (auto& [field, alternatives] : fieldAlternatives_) {
    if (field < 3) continue;
    const std::size_t i = field - 3;
    record.doubts.push_back({i, fieldStart_[field], record.confidence[i], std::move(alternatives)});
  }
  record.complete = complete;
  if (complete) {
    record.checksum = static_cast<std::uint16_t>(checksumBytes_[0] | checksumBytes_[1] << 8);
    record.checksumGood = record.checksum == CassetteChecksum(record.address, record.data);
    record.checksumDoubts = std::move(checksumDoubts_);
    // The address is part of the sum: read with doubt, it leaves nothing
    // firm to repair against.
    const bool addressFirm = fieldConfidence_.size() > 2 && fieldConfidence_[1] >= doubtLimit_ &&
                             fieldConfidence_[2] >= doubtLimit_;
    if (!record.checksumGood && addressFirm) RepairWithChecksum(record);
  }
  record.sound.hypertape = HypertapeOf(period_);
  record.origin.file = originName_;
  record.origin.startSeconds = synStart_;
  record.origin.endSeconds = end;
  if (!complete) {
    faults_.push_back({AtRecordingTime(end), "record incomplete"});
  } else if (!record.checksumGood) {
    faults_.push_back({AtRecordingTime(synStart_), "checksum error"});
  }
  records_.push_back(std::move(record));
}

void RecordReader::Reset() {
  stage_ = Stage::Searching;
  recent_.clear();
  evenBits_ = 0;
  trialBits_ = 0;
  leaderSyns_ = 0;
  misreadCount_ = 0;
  fields_.clear();
  fieldConfidence_.clear();
  fieldStart_.clear();
  pendingNibble_ = -1;
  fieldAlternatives_.clear();
  checksumBytes_.clear();
  checksumDoubts_.clear();
  afterDataEnd_.clear();
}

}  // namespace vellmor::tape
