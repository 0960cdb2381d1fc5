// SPDX-License-Identifier: MIT
#include "live_take.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "captured_samples.h"
#include "tape_assembly.h"
#include "tape_info.h"

namespace vellmor::web {
namespace {

// The decoder is handed blocks of this many samples, as `record` hands
// them (what it reads does not depend on the cut, so the saved take decodes
// to the very records told live).
constexpr std::size_t kDecodeBlock = 16384;

// The lowest byte goes out first whatever the host's own byte order: 16384 (0x4000) at width 2 is
// written as 00 40.
void PutLittleEndian(std::string& bytes, std::uint32_t value, int width) {
  for (int index = 0; index < width; ++index) bytes += static_cast<char>((value >> (8 * index)) & 0xFF);
}

}  // namespace

// The decoder is given `file_` and not the parameter, which has been moved from by then, so
// `file_` must stay declared before `decoder_`.
LiveTake::LiveTake(std::string file, int sampleRate)
    : file_(std::move(file)), sampleRate_(sampleRate), decoder_(sampleRate, file_) {}

void LiveTake::Feed(const float* samples, std::size_t frames, std::uint64_t position) {
  // The first block sets the origin: however far into the capture it starts, nothing before it
  // counts as lost.
  if (!started_) {
    started_ = true;
    nextPosition_ = position;
  }
  // If the last block ended at 1280 and this one starts at 1536, 256 frames are told as lost. This
  // comes before the block is stored, so that the loss is placed between the two.
  if (position > nextPosition_) {
    Lost({audio::LossKind::NotTaken, stored_.size(), position - nextPosition_});
  }
  // A block that starts early must not pull the expected position back, or the next one would seem
  // to follow a gap.
  nextPosition_ = std::max(nextPosition_, position + frames);
  tape::QuantizeAsWav(samples, frames, storedBlock_, heard_);
  stored_.insert(stored_.end(), storedBlock_.begin(), storedBlock_.end());
  for (const float sample : heard_) peak_ = std::max(peak_, static_cast<double>(std::fabs(sample)));
  pending_.insert(pending_.end(), heard_.begin(), heard_.end());
  while (pending_.size() >= kDecodeBlock) DecodePending(kDecodeBlock);
}

void LiveTake::Lose(audio::LossKind kind, std::uint64_t frames) {
  Lost({kind, stored_.size(), frames});
}

void LiveTake::Finish(std::uint64_t endPosition) {
  // If no block ever came there is no origin to measure from, so no loss is told.
  if (started_ && endPosition > nextPosition_) {
    Lost({audio::LossKind::NotTaken, stored_.size(), endPosition - nextPosition_});
  }
  // Less than a full block can be left over; the decoder must have it before it is finished, and
  // Collect() then fetches what finishing brought out.
  if (!pending_.empty()) DecodePending(pending_.size());
  decoder_.Finish();
  Collect();
  // Each loss is placed where the take stood when it became known, so they
  // come in the capture's own order already.
  tape::RecordingReading decoded;
  // The records and faults are given away here, so Finish() is to be called once, after the last
  // Feed().
  decoded.records = std::move(records_);
  decoded.faults = std::move(faults_);
  decoded.file = file_;
  decoded.seconds = seconds();
  const tape::Tape tape = audio::TapeOfCapture(std::move(decoded), losses_, tape::TapeReadOptions{});
  for (const tape::Record& record : tape.records) list_ += RowOf(tape::CaptureColumns(record));
  summary_ = tape::CaptureSummary(file_, seconds(), tape.records.size());
  whole_ = tape::WriteInfo(tape, [this](const std::string& line) { account_ += line + '\n'; });
}

std::string LiveTake::TakeLines() { return std::exchange(lines_, {}); }

std::string LiveTake::TakeRows() { return std::exchange(rows_, {}); }

double LiveTake::TakePeak() { return std::min(1.0, std::exchange(peak_, 0.0)); }

// Only stored frames count, so lost sound adds no time: 96000 frames at 48000 Hz are 2 seconds,
// whatever is missing between them.
double LiveTake::seconds() const { return static_cast<double>(stored_.size()) / sampleRate_; }

std::string LiveTake::Wav() const { return MonoWav(stored_, sampleRate_); }

// Kept for the account Finish() makes, and told at once as well; a stretch of no frames is
// neither.
void LiveTake::Lost(const audio::LostFrames& stretch) {
  if (stretch.frames == 0) return;
  const audio::LostSound lost = stretch.InSeconds(sampleRate_);
  losses_.push_back(lost);
  Tell(tape::LiveFaultLine(audio::LostSoundFault(lost)));
}

void LiveTake::DecodePending(std::size_t count) {
  decoder_.Feed(pending_.data(), count);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
  Collect();
}

void LiveTake::Collect() {
  for (tape::Record& record : decoder_.TakeRecords()) {
    tape::WriteRecordRead(record, [this](const std::string& line) { Tell(line); });
    // Listed as the recording dialog lists it: not a record past $FFFF.
    if (!tape::FitsNoMemory(record)) rows_ += RowOf(tape::CaptureColumns(record));
    // Moved last, as the lines and the row above still read the record.
    records_.push_back(std::move(record));
  }
  for (tape::Fault& fault : decoder_.TakeFaults()) {
    Tell(tape::LiveFaultLine(fault));
    faults_.push_back(std::move(fault));
  }
}

void LiveTake::Tell(const std::string& line) { lines_ += line + '\n'; }

std::string RowOf(const std::vector<std::string>& cells) {
  std::string row;
  for (const std::string& cell : cells) row += (row.empty() ? "" : "\t") + cell;
  return row + '\n';
}

std::string MonoWav(const std::vector<std::int16_t>& samples, int sampleRate) {
  const auto dataSize = static_cast<std::uint32_t>(samples.size() * 2);
  std::string bytes = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 1000 samples are 2000 bytes of data, so 2036
  // here in a file of 2044.
  PutLittleEndian(bytes, 36 + dataSize, 4);
  bytes += "WAVEfmt ";
  PutLittleEndian(bytes, 16, 4);
  PutLittleEndian(bytes, 1, 2);  // PCM
  PutLittleEndian(bytes, 1, 2);  // mono
  PutLittleEndian(bytes, static_cast<std::uint32_t>(sampleRate), 4);
  // Bytes per second, two for each sample: 96000 at 48000 Hz. The two fields after it are the
  // bytes per frame and the bits per sample.
  PutLittleEndian(bytes, static_cast<std::uint32_t>(sampleRate) * 2, 4);
  PutLittleEndian(bytes, 2, 2);
  PutLittleEndian(bytes, 16, 2);
  bytes += "data";
  PutLittleEndian(bytes, dataSize, 4);
  bytes.reserve(bytes.size() + dataSize);
  // A negative sample goes out in two's complement: -2 is 0xFFFE, written as FE FF.
  for (const std::int16_t sample : samples) PutLittleEndian(bytes, static_cast<std::uint16_t>(sample), 2);
  return bytes;
}

}  // namespace vellmor::web
