// SPDX-License-Identifier: MIT
// Any bytes are a recording. As raw samples they go through the decoder in
// blocks of sizes the input chooses (tone energies, the bit clock, repair by
// the checksum); as a file they go through the sound-file path, and a WAV
// also as the web page reads it, in slices of a size the input chooses. The
// same bytes also make a record with doubts for the checksum repair alone.
// Nothing may crash or hang, and every record must hold together.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio_decoder.h"
#include "cassette_format.h"
#include "checksum_repair.h"
#include "io_failure.h"
#include "sample_decoding.h"
#include "sound_file.h"
#include "streamed_wav.h"
#include "wav_layout.h"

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
    // A record made good by a repair says so, and its sum holds.
    if (record.checksumGood) {
      Check(record.checksum == vellmor::tape::CassetteChecksum(record.address, record.data), "good means the sum holds");
    }
    for (const auto& repair : record.repairs) Check(repair.offset < record.data.size(), "repair inside the data");
    Check(record.sound.hypertape == 1 || record.sound.hypertape == 2 || record.sound.hypertape == 3 ||
              record.sound.hypertape == 6,
          "a known speed");
    Check(std::isfinite(record.sound.levelDb) && std::isfinite(record.sound.snrDb), "finite level and SNR");
  }
}

// A record as the decoder might leave it, made from the input: data, a
// checksum, doubtful bytes with alternatives (some of them the checksum's).
// A repair must meet the checksum and change only the bytes it names.
void CheckRepair(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return;
  Record record;
  record.address = static_cast<std::uint16_t>(data[0] | data[1] << 8);
  record.checksum = static_cast<std::uint16_t>(data[2] | data[3] << 8);
  const std::size_t length = std::min<std::size_t>(data[4] % 64, size - 5);
  record.data.assign(data + 5, data + 5 + length);
  record.confidence.assign(length, 1.0f);
  record.checksumGood = record.checksum == vellmor::tape::CassetteChecksum(record.address, record.data);
  std::size_t at = 5 + length;
  // Each doubt: its offset (0xF0 and up: the checksum's), a count, the alternatives.
  while (at + 2 <= size && record.doubts.size() + record.checksumDoubts.size() < 10) {
    vellmor::tape::DoubtfulByte doubt;
    doubt.offset = data[at];
    const std::size_t count = std::min<std::size_t>(data[at + 1] % 6, size - at - 2);
    doubt.alternatives.assign(data + at + 2, data + at + 2 + count);
    at += 2 + count;
    if (doubt.offset >= 0xF0) {
      doubt.offset &= 1;
      record.checksumDoubts.push_back(doubt);
    } else if (doubt.offset < length &&
               std::none_of(record.doubts.begin(), record.doubts.end(),
                            [&](const auto& d) { return d.offset == doubt.offset; })) {
      record.doubts.push_back(doubt);
    }
  }
  const Record before = record;
  const bool repaired = vellmor::tape::RepairWithChecksum(record);
  Check(repaired == (record.checksumGood && !before.checksumGood), "a repair makes the checksum good");
  if (!repaired) {
    Check(record.data == before.data && record.checksum == before.checksum, "no repair changes nothing");
    return;
  }
  Check(record.checksum == vellmor::tape::CassetteChecksum(record.address, record.data), "the repair meets the sum");
  Check(!record.repairs.empty() || record.checksumRepaired, "a repair names what it changed");
  for (std::size_t i = 0; i < record.data.size(); ++i) {
    const bool named = std::any_of(record.repairs.begin(), record.repairs.end(),
                                   [&](const auto& r) { return r.offset == i; });
    Check(named || record.data[i] == before.data[i], "only named bytes change");
  }
  Check(!vellmor::tape::RepairText(record).empty(), "a repair is reported");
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
  CheckRepair(data, size);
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

// The page's way: the header from the first bytes, then the file fed in
// slices whenever the decoding waits, each channel read from the start.
void DecodeInSlices(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const vellmor::tape::WavHead head = vellmor::tape::ReadWavHead(bytes, size);
  Check(head.layout.has_value() || head.needed == 0 || head.needed > size, "a head that could tell more asks");
  if (!head.layout) return;
  Check(head.layout->dataStart <= size && head.layout->dataEnd <= size, "the samples lie inside the file");
  const std::size_t slice = 1 + data[size - 1] * 61u;
  try {
    vellmor::tape::StreamedWav source(*head.layout);
    vellmor::tape::SteppedDecoding decoding(source, "fuzz", vellmor::tape::Channel::Mix);
    while (!decoding.Step(1)) {
      if (!source.waiting()) continue;
      const std::size_t at = static_cast<std::size_t>(source.nextByte());
      Check(at < size, "waits only for bytes the file holds");
      source.Feed(data + at, std::min(slice, size - at));
    }
    CheckRecords(decoding.Result().records);
  } catch (const vellmor::IoFailure&) {
    // A shape the core refuses (no frames, a rate too low) says why.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // A file when it starts like one of the containers people use, else samples.
  const bool file = size >= 4 && (std::memcmp(data, "RIFF", 4) == 0 || std::memcmp(data, "fLaC", 4) == 0 ||
                                  std::memcmp(data, "FORM", 4) == 0 || std::memcmp(data, "OggS", 4) == 0);
  if (file) {
    DecodeFile(data, size);
    DecodeInSlices(data, size);
  } else {
    DecodeSamples(data, size);
  }
  return 0;
}
