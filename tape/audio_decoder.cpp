// SPDX-License-Identifier: MIT
#include "audio_decoder.h"

#include <algorithm>
#include <utility>

namespace vellmor::tape {
namespace {

// Blocks are cut to this size so that the half-cycles in flight stay few.
constexpr std::size_t kChunk = 8192;

}  // namespace

AudioDecoder::AudioDecoder(double sampleRate, std::string originName, double doubtLimit)
    : detector_(sampleRate), reader_(std::move(originName), doubtLimit) {}

void AudioDecoder::Feed(const float* samples, std::size_t count) {
  for (std::size_t done = 0; done < count; done += kChunk) {
    halfCycles_.clear();
    detector_.Feed(samples + done, std::min(kChunk, count - done), halfCycles_);
    for (const HalfCycle& halfCycle : halfCycles_) {
      bits_.clear();
      clock_.Push(halfCycle, bits_);
      Deliver(bits_);
    }
  }
}

void AudioDecoder::Finish() {
  bits_.clear();
  clock_.Finish(bits_);
  Deliver(bits_);
  reader_.Finish();
  clock_.Unlock();
}

void AudioDecoder::Deliver(std::vector<TapeBit>& bits) {
  for (const TapeBit& bit : bits) {
    const ClockRequest request = reader_.Push(bit);
    if (request.kind == ClockRequest::Kind::Lock) {
      clock_.Lock(request.bitStart, request.period);
      return;  // searching yields at most this one bit
    }
    if (request.kind == ClockRequest::Kind::Unlock) {
      clock_.Unlock();
      return;  // the rest were timed for the record just left
    }
  }
}

std::vector<Record> AudioDecoder::TakeRecords() { return std::exchange(reader_.records(), {}); }

std::vector<Fault> AudioDecoder::TakeFaults() { return std::exchange(reader_.faults(), {}); }

}  // namespace vellmor::tape
