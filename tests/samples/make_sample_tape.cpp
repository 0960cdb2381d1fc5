// SPDX-License-Identifier: MIT
// Makes the sample tape shipped in samples/ from its source text, the same
// bytes every time: the Micro Ade dump of the source, its paper tape as the
// KIM-1 monitor punches it, and its recording at Hypertape speed as FLAC.
//   make-sample-tape SOURCE OUT-DIR        writes OUT-DIR/NAME.ptp and NAME.flac
//   make-sample-tape --same-sound A B      exit 0 when both files hold the same samples
// FLAC files of the same samples may differ in their bytes between libFLAC
// versions (the encoder writes its name and version), so sounds are compared
// by their samples.
#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio_encoder.h"
#include "memory_image.h"
#include "paper_tape.h"
#include "record.h"

namespace {

using vellmor::tape::AudioEncoder;
using vellmor::tape::EncoderSettings;
using vellmor::tape::MemoryImage;
using vellmor::tape::Record;
using vellmor::tape::TapeSpeed;

constexpr std::uint16_t kLoadAddress = 0x2000;
constexpr std::uint8_t kRecordId = 0x01;
constexpr int kSampleRate = 22050;
constexpr std::uint8_t kLineEnd = 0x0D;
constexpr std::uint8_t kTextEnd = '@';

using SoundHandle = std::unique_ptr<SNDFILE, int (*)(SNDFILE*)>;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Micro Ade keeps each line behind a 0x0D and two bytes of its own (here the
// line number, 10, 20, ... in BCD), and ends the text with "@".
std::vector<std::uint8_t> MicroAdeDump(const std::string& source) {
  std::vector<std::uint8_t> dump;
  unsigned number = 10;
  const auto bcd = [](unsigned value) { return static_cast<std::uint8_t>(value / 10 % 10 * 16 + value % 10); };
  const auto mark = [&] {
    dump.insert(dump.end(), {kLineEnd, bcd(number / 100), bcd(number % 100)});
    number += 10;
  };
  mark();
  for (const char ch : source) {
    if (ch == '\n') {
      mark();
    } else {
      dump.push_back(static_cast<std::uint8_t>(ch));
    }
  }
  dump.push_back(kTextEnd);
  return dump;
}

void WriteFlac(const std::filesystem::path& path, const std::vector<float>& samples) {
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_S8;
  const SoundHandle file(sf_open(path.c_str(), SFM_WRITE, &info), &sf_close);
  if (!file) throw std::runtime_error(path.string() + ": " + sf_strerror(nullptr));
  const auto count = static_cast<sf_count_t>(samples.size());
  if (sf_writef_float(file.get(), samples.data(), count) != count) {
    throw std::runtime_error(path.string() + ": " + sf_strerror(file.get()));
  }
}

std::vector<short> ReadSamples(const std::string& path) {
  SF_INFO info{};
  const SoundHandle file(sf_open(path.c_str(), SFM_READ, &info), &sf_close);
  if (!file) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
  std::vector<short> samples(static_cast<std::size_t>(info.frames * info.channels));
  sf_read_short(file.get(), samples.data(), static_cast<sf_count_t>(samples.size()));
  return samples;
}

void MakeSample(const std::string& sourcePath, const std::filesystem::path& outDir) {
  Record record;
  record.id = kRecordId;
  record.address = kLoadAddress;
  record.data = MicroAdeDump(ReadWhole(sourcePath));
  const std::string name = std::filesystem::path(sourcePath).stem().string();

  MemoryImage image;
  image.start = kLoadAddress;
  image.bytes = record.data;
  WriteWhole(outDir / (name + ".ptp"), vellmor::tape::PaperTapeText(image));

  EncoderSettings settings;
  settings.sampleRate = kSampleRate;
  settings.speed = TapeSpeed::Hypertape6;
  settings.silenceSeconds = 0.5;
  WriteFlac(outDir / (name + ".flac"), vellmor::tape::EncodeRecording(record, settings));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--same-sound") {
      return ReadSamples(args[1]) == ReadSamples(args[2]) ? 0 : 1;
    }
    if (args.size() == 2) {
      MakeSample(args[0], args[1]);
      return 0;
    }
    std::fprintf(stderr,
                 "usage: make-sample-tape SOURCE OUT-DIR | make-sample-tape --same-sound A B\n");
    return 2;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "make-sample-tape: %s\n", failure.what());
    return 1;
  }
}
