// SPDX-License-Identifier: MIT
// The cassette decoder's speed inside WebAssembly, for bench/web_benchmark.js:
// the same 4 KiB record, encoder and blocks as `bench-recording speed`, so the
// browser's figure stands beside the native one for the same samples. Only
// the decoder's Feed and Finish are timed, as natively.

#include <emscripten/emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

#include "audio_decoder.h"
#include "audio_encoder.h"
#include "degrade.h"

namespace {

using vellmor::tape::AudioDecoder;
using vellmor::tape::Record;
using vellmor::tape::TapeSpeed;
using Clock = std::chrono::steady_clock;

TapeSpeed SpeedFrom(int factor) {
  switch (factor) {
    case 2: return TapeSpeed::Hypertape2;
    case 3: return TapeSpeed::Hypertape3;
    case 6: return TapeSpeed::Hypertape6;
    default: return TapeSpeed::Normal;
  }
}

bool ReadsBack(const std::vector<Record>& found, const Record& record) {
  return found.size() == 1 && found[0].checksumGood && found[0].data == record.data &&
         found[0].address == record.address && found[0].id == record.id;
}

}  // namespace

extern "C" {

// Decodes the record played clean at `speedFactor` (1, 3 or 6) and `rate`,
// `repetitions` times; the best run as a multiple of real time, negative
// when a run did not read the record back.
EMSCRIPTEN_KEEPALIVE double vellmor_bench_decoding_speed(int speedFactor, int rate, int repetitions) {
  const Record record = vellmor::testing::SampleRecord(4096, 1, 0x2000, 1);
  const std::vector<float> samples = vellmor::tape::EncodeRecording(
      record, vellmor::testing::WrittenBy(vellmor::testing::Source::Sine, SpeedFrom(speedFactor), rate));
  const double audioSeconds = double(samples.size()) / rate;
  double best = 1e30;
  bool good = true;
  for (int run = 0; run < repetitions; ++run) {
    AudioDecoder decoder(rate);
    const auto start = Clock::now();
    constexpr std::size_t kBlock = 16384;
    for (std::size_t done = 0; done < samples.size(); done += kBlock) {
      decoder.Feed(samples.data() + done, std::min(kBlock, samples.size() - done));
    }
    decoder.Finish();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    good = good && ReadsBack(decoder.TakeRecords(), record);
  }
  const double times = audioSeconds / best;
  return good ? times : -times;
}

}  // extern "C"
