// SPDX-License-Identifier: MIT
#include "sample_decoding.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "audio_decoder.h"
#include "recording_time.h"

namespace vellmor::tape {
namespace {

constexpr std::size_t kBlockFrames = 16384;

std::size_t GoodRecords(const std::vector<Record>& records) {
  return static_cast<std::size_t>(std::count_if(records.begin(), records.end(),
                                                [](const Record& r) { return r.checksumGood; }));
}

// A good record of another channel that `kept` does not hold already: two
// channels may carry two different programs, and neither may be lost.
void AddOtherGoodRecords(const std::vector<Record>& other, std::vector<Record>& kept) {
  for (const Record& record : other) {
    if (!record.checksumGood) continue;
    const bool known = std::any_of(kept.begin(), kept.end(), [&](const Record& k) {
      return k.checksumGood && k.id == record.id && k.address == record.address &&
             k.data == record.data;
    });
    if (!known) kept.push_back(record);
  }
}

}  // namespace

SteppedDecoding::SteppedDecoding(SampleSource& source, std::string file, Channel channel,
                                 bool automatic)
    : source_(source), file_(std::move(file)), plan_{channel} {
  // Each channel alone is always read too: one may hold a record the mix
  // drowns in the other's sound.
  if (automatic && source_.channels() > 1) {
    plan_.push_back(Channel::Left);
    plan_.push_back(Channel::Right);
  }
}

SteppedDecoding::~SteppedDecoding() = default;

bool SteppedDecoding::Step(std::size_t blocks) {
  for (; blocks > 0 && next_ < plan_.size(); --blocks) {
    if (!decoder_) {
      if (next_ > 0) source_.Rewind();
      decoder_ = std::make_unique<AudioDecoder>(source_.sampleRate(), file_);
    }
    source_.Read(plan_[next_], kBlockFrames, block_);
    if (block_.empty()) {
      if (source_.waiting()) break;
      FinishChannel();
      continue;
    }
    decoder_->Feed(block_);
    done_ += static_cast<std::int64_t>(block_.size());
  }
  return next_ == plan_.size();
}

double SteppedDecoding::Fraction() const {
  if (next_ == plan_.size()) return 1.0;
  const double share = 1.0 / static_cast<double>(plan_.size());
  const double frames = static_cast<double>(std::max<std::int64_t>(1, source_.frames()));
  return static_cast<double>(next_) * share +
         share * std::min(1.0, static_cast<double>(done_) / frames);
}

void SteppedDecoding::FinishChannel() {
  decoder_->Finish();
  ChannelReading reading;
  reading.records = decoder_->TakeRecords();
  // Only a recording with channels to choose from names the one read.
  for (Record& record : reading.records) {
    record.origin.channel = source_.channels() > 1 ? plan_[next_] : Channel::Mix;
  }
  reading.faults = decoder_->TakeFaults();
  reading.seconds = static_cast<double>(done_) / source_.sampleRate();
  if (source_.endedEarly()) {
    reading.faults.push_back({AtRecordingTime(reading.seconds), "sound file ends early"});
  }
  readings_.push_back(std::move(reading));
  decoder_.reset();
  done_ = 0;
  ++next_;
}

RecordingReading SteppedDecoding::Result() {
  std::size_t best = 0;
  // The others in the order they lost to the best so far: their good
  // records are added in that order.
  std::vector<std::size_t> others;
  for (std::size_t index = 1; index < readings_.size(); ++index) {
    std::size_t loser = index;
    if (GoodRecords(readings_[index].records) > GoodRecords(readings_[best].records)) {
      std::swap(best, loser);
    }
    others.push_back(loser);
  }
  RecordingReading result;
  result.file = file_;
  result.channel = plan_.at(best);
  result.seconds = readings_.at(best).seconds;
  result.records = std::move(readings_[best].records);
  result.faults = std::move(readings_[best].faults);
  for (const std::size_t other : others) {
    AddOtherGoodRecords(readings_[other].records, result.records);
  }
  return result;
}

RecordingReading DecodeSamples(SampleSource& source, const std::string& file, Channel channel,
                               bool automatic, const DecodeProgress& progress) {
  SteppedDecoding decoding(source, file, channel, automatic);
  double told = 0.0;
  while (!decoding.Step(1)) {
    const double fraction = decoding.Fraction();
    // A channel's end moves nothing on.
    if (!progress || fraction == told) continue;
    told = fraction;
    if (!progress(fraction)) {
      RecordingReading cancelled;
      cancelled.file = file;
      cancelled.channel = channel;
      cancelled.cancelled = true;
      return cancelled;
    }
  }
  if (progress && told < 1.0) (void)progress(1.0);
  return decoding.Result();
}

}  // namespace vellmor::tape
