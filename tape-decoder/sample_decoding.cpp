// SPDX-License-Identifier: MIT
#include "sample_decoding.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "audio_decoder.h"
#include "recording_time.h"

namespace vellmor::tape {
namespace {

constexpr std::size_t kBlockFrames = 16384;

struct ChannelReading {
  std::vector<Record> records;
  std::vector<Fault> faults;
  bool cancelled = false;
  double seconds = 0.0;
};

ChannelReading DecodeChannel(SampleSource& source, const std::string& file, Channel channel,
                             const DecodeProgress& progress, double progressFrom,
                             double progressShare) {
  AudioDecoder decoder(source.sampleRate(), file);
  ChannelReading reading;
  std::vector<float> block;
  std::int64_t done = 0;
  for (;;) {
    source.Read(channel, kBlockFrames, block);
    if (block.empty()) break;
    decoder.Feed(block);
    done += static_cast<std::int64_t>(block.size());
    if (progress) {
      const double fraction = std::min(1.0, static_cast<double>(done) / source.frames());
      if (!progress(progressFrom + progressShare * fraction)) {
        reading.cancelled = true;
        return reading;
      }
    }
  }
  decoder.Finish();
  reading.records = decoder.TakeRecords();
  // Only a recording with channels to choose from names the one read.
  for (Record& record : reading.records) {
    record.origin.channel = source.channels() > 1 ? channel : Channel::Mix;
  }
  reading.faults = decoder.TakeFaults();
  reading.seconds = static_cast<double>(done) / source.sampleRate();
  if (source.endedEarly()) {
    reading.faults.push_back({AtRecordingTime(static_cast<double>(done) / source.sampleRate()),
                              "sound file ends early"});
  }
  return reading;
}

std::size_t GoodRecords(const ChannelReading& reading) {
  return static_cast<std::size_t>(std::count_if(reading.records.begin(), reading.records.end(),
                                                [](const Record& r) { return r.checksumGood; }));
}

// A good record of another channel that `kept` does not hold already: two
// channels may carry two different programs, and neither may be lost.
void AddOtherGoodRecords(const ChannelReading& other, std::vector<Record>& kept) {
  for (const Record& record : other.records) {
    if (!record.checksumGood) continue;
    const bool known = std::any_of(kept.begin(), kept.end(), [&](const Record& k) {
      return k.checksumGood && k.id == record.id && k.address == record.address &&
             k.data == record.data;
    });
    if (!known) kept.push_back(record);
  }
}

}  // namespace

RecordingReading DecodeSamples(SampleSource& source, const std::string& file, Channel channel,
                               bool automatic, const DecodeProgress& progress) {
  const bool tryEachChannel = automatic && source.channels() > 1;
  const double share = tryEachChannel ? 1.0 / 3.0 : 1.0;
  ChannelReading best = DecodeChannel(source, file, channel, progress, 0.0, share);
  Channel bestChannel = channel;
  // Each channel alone is always read too: one may hold a record the mix
  // drowns in the other's sound.
  std::vector<ChannelReading> others;
  if (tryEachChannel && !best.cancelled) {
    int tried = 1;
    for (const Channel alone : {Channel::Left, Channel::Right}) {
      source.Rewind();
      ChannelReading reading = DecodeChannel(source, file, alone, progress, tried * share, share);
      ++tried;
      if (reading.cancelled) {
        best = std::move(reading);
        break;
      }
      if (GoodRecords(reading) > GoodRecords(best)) {
        std::swap(best, reading);
        bestChannel = alone;
      }
      others.push_back(std::move(reading));
    }
  }
  if (!best.cancelled) {
    for (const ChannelReading& other : others) AddOtherGoodRecords(other, best.records);
  }
  RecordingReading result;
  result.file = file;
  result.seconds = best.seconds;
  result.records = std::move(best.records);
  result.faults = std::move(best.faults);
  result.channel = bestChannel;
  result.cancelled = best.cancelled;
  if (result.cancelled) {
    result.records.clear();
    result.faults.clear();
  }
  return result;
}

}  // namespace vellmor::tape
