// SPDX-License-Identifier: MIT
// Any bytes are a recording. As raw samples they go through the decoder in
// blocks of sizes the input chooses; as a file they go through the sound-file
// path. Nothing may crash or hang, and every record must hold together.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio_decoder.h"
#include "io_failure.h"
#include "sound_file.h"

namespace {

using vellmor::tape::Record;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "recording_fuzz: %s\n", what);
    std::abort();
  }
}

void CheckRecords(const std::vector<Record>& records) {
  for (const Record& record : records) {
    Check(record.confidence.size() == record.data.size(), "a confidence for every byte");
    Check(record.data.size() <= 65536, "at most 64 KiB of data");
    Check(record.origin.startSeconds <= record.origin.endSeconds, "the span runs forward");
    for (const auto& doubt : record.doubts) Check(doubt.offset < record.data.size(), "doubt inside the data");
    if (!record.complete) Check(!record.checksumGood, "a torn record is never good");
  }
}

void DecodeSamples(const std::uint8_t* data, std::size_t size) {
  static const double kRates[] = {8000, 11025, 22050, 44100, 96000};
  const double rate = kRates[data[0] % 5];
  const std::size_t block = 1 + data[1] * 37u;
  std::vector<float> samples((size - 2) / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    std::int16_t value;
    std::memcpy(&value, data + 2 + 2 * i, 2);
    samples[i] = value / 32768.0f;
  }
  vellmor::tape::AudioDecoder decoder(rate, "fuzz");
  // Played twice over: the second time the decoder has state to lose.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t done = 0; done < samples.size(); done += block) {
      decoder.Feed(samples.data() + done, std::min(block, samples.size() - done));
    }
  }
  decoder.Finish();
  CheckRecords(decoder.TakeRecords());
}

void DecodeFile(const std::uint8_t* data, std::size_t size) {
  char path[] = "/tmp/recording-fuzz.XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return;
  const bool written = ::write(fd, data, size) == static_cast<ssize_t>(size);
  ::close(fd);
  if (written) {
    try {
      CheckRecords(vellmor::tape::DecodeSoundFile(path, vellmor::tape::Channel::Mix).records);
    } catch (const vellmor::IoFailure&) {
      // Refusing a file with a reason is the right answer.
    }
  }
  ::unlink(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // A file when it starts like one of the containers people use, else samples.
  const bool file = size >= 4 && (std::memcmp(data, "RIFF", 4) == 0 || std::memcmp(data, "fLaC", 4) == 0 ||
                                  std::memcmp(data, "FORM", 4) == 0 || std::memcmp(data, "OggS", 4) == 0);
  if (file) {
    DecodeFile(data, size);
  } else {
    DecodeSamples(data, size);
  }
  return 0;
}
