// SPDX-License-Identifier: MIT
#include "recording_fixture.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "audio_encoder.h"
#include "cassette_format.h"
#include "sound_file.h"
#include "temp_folder.h"

namespace vellmor::testing {
namespace {

// 100 SYNs, '*', then ID, SAL and SAH as hex pairs; the damage falls on the
// low digit of a data byte (by default the fifth, away from the bytes that
// tell the kind).
constexpr std::size_t DamagedDigit(std::size_t byte) { return 100 + 1 + 6 + 2 * byte + 1; }
// Played once before the first record and once after each one, so three records come with four
// gaps and an empty list still gives one.
constexpr double kGapSeconds = 0.2;

// libsndfile opens a path here, so the bytes go through a file in a temporary folder. The input
// must be mono: the buffer has room for one float per frame, and sf_readf_float stores one per
// channel in each frame.
std::vector<float> SamplesOf(const std::string& wav) {
  const TempFolder folder;
  folder.Write("mono.wav", wav);
  SF_INFO info{};
  SNDFILE* mono = sf_open((folder / "mono.wav").c_str(), SFM_READ, &info);
  if (mono == nullptr) throw std::runtime_error("cannot read the mono recording back");
  std::vector<float> samples(static_cast<std::size_t>(info.frames));
  sf_readf_float(mono, samples.data(), info.frames);
  sf_close(mono);
  return samples;
}

// Expects interleaved samples, left then right for each frame, so the vector's length must be
// even.
std::string StereoWav(const std::vector<float>& frames, int sampleRate) {
  const TempFolder folder;
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  const std::string path = folder / "stereo.wav";
  SNDFILE* stereo = sf_open(path.c_str(), SFM_WRITE, &info);
  if (stereo == nullptr) throw std::runtime_error("cannot write the stereo recording");
  // The count is in frames, not floats: 8 floats are 4 stereo frames.
  sf_writef_float(stereo, frames.data(), static_cast<sf_count_t>(frames.size() / 2));
  // Closing completes the header and writes out what is buffered, so it has to come before the
  // file is read back.
  sf_close(stereo);
  return ReadFile(path);
}

}  // namespace

tape::Record MakeRecord(std::uint8_t id, std::uint16_t address, std::vector<std::uint8_t> data) {
  tape::Record record;
  record.id = id;
  record.address = address;
  record.data = std::move(data);
  // Computed from the address and data just stored, so it follows those assignments. The ID is not
  // passed in, so records that differ only in ID get the same checksum.
  record.checksum = tape::CassetteChecksum(record.address, record.data);
  record.checksumGood = true;
  return record;
}

std::string RecordingOf(const std::vector<PlayedRecord>& records, int sampleRate) {
  const TempFolder folder;
  const std::string path = folder / "recording.wav";
  {
    // The inner block ends the lives of the encoder and the writer before the file is read. The
    // encoder's callback holds the writer by reference, so the writer is declared first and
    // outlives it.
    tape::WavWriter writer = tape::WavWriter::Create(path, sampleRate);
    tape::EncoderSettings settings;
    settings.sampleRate = sampleRate;
    settings.speed = tape::TapeSpeed::Hypertape6;
    tape::AudioEncoder encoder(settings, [&](const float* samples, std::size_t count) {
      writer.Write(samples, count);
    });
    encoder.Silence(kGapSeconds);
    for (const PlayedRecord& played : records) {
      std::vector<std::uint8_t> characters = tape::CassetteCharacters(played.record);
      if (played.damaged) {
        // For the default byte 4 the index is 100 + 1 + 6 + 8 + 1 = 116: data starts at 107, and
        // the fifth byte's digits are at 115 and 116. at() throws if the index lies past the
        // record's characters.
        std::uint8_t& digit = characters.at(DamagedDigit(played.damagedByte));
        // The digit is sure to change, and stays a valid hex digit, so the fault is a wrong value
        // and not an unreadable character.
        digit = digit == '5' ? '6' : '5';
      }
      // Cutting comes after the damage, so a record can have both. A tornAfter of 110 keeps the
      // 107 characters before the data and three data digits; one beyond the record's length would
      // pad it with zero characters.
      if (played.tornAfter > 0) characters.resize(played.tornAfter);
      encoder.Characters(characters);
      encoder.Silence(kGapSeconds);
    }
    // Flush comes before Close so that any samples it hands to the callback still reach an open
    // writer.
    encoder.Flush();
    writer.Close();
  }
  return ReadFile(path);
}

std::string StereoRecordingOf(const std::vector<PlayedRecord>& records, bool inRightChannel,
                              int sampleRate) {
  const std::vector<float> samples = SamplesOf(RecordingOf(records, sampleRate));
  std::vector<float> frames(samples.size() * 2);
  constexpr double kWrongPitchHz = 1000.0;
  constexpr double kPi = 3.14159265358979323846;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // At 22050 samples a second one cycle of this tone takes about 22 samples.
    const float other =
        static_cast<float>(0.95 * std::sin(2.0 * kPi * kWrongPitchHz * i / sampleRate));
    // With the records on the right, sample 3 goes to index 7 and the tone to index 6; on the left
    // the two swap.
    frames[2 * i + (inRightChannel ? 1 : 0)] = samples[i];
    frames[2 * i + (inRightChannel ? 0 : 1)] = other;
  }
  return StereoWav(frames, sampleRate);
}

std::string TwoChannelRecordingOf(const std::vector<PlayedRecord>& left,
                                  const std::vector<PlayedRecord>& right, int sampleRate) {
  const std::vector<float> leftSamples = SamplesOf(RecordingOf(left, sampleRate));
  const std::vector<float> rightSamples = SamplesOf(RecordingOf(right, sampleRate));
  const std::size_t length = std::max(leftSamples.size(), rightSamples.size());
  // Zero-filled to the longer side, so the shorter channel ends in silence. Both channels start at
  // frame 0, so their records play at the same time.
  std::vector<float> frames(length * 2, 0.0f);
  for (std::size_t i = 0; i < leftSamples.size(); ++i) frames[2 * i] = leftSamples[i];
  for (std::size_t i = 0; i < rightSamples.size(); ++i) frames[2 * i + 1] = rightSamples[i];
  return StereoWav(frames, sampleRate);
}

std::string SilenceOf(double seconds, int sampleRate) {
  const TempFolder folder;
  const std::string path = folder / "silence.wav";
  {
    tape::WavWriter writer = tape::WavWriter::Create(path, sampleRate);
    const std::vector<float> block(static_cast<std::size_t>(sampleRate), 0.0f);
    // Each block is one second of mono samples, and the cast drops fractions: 2.9 writes two
    // blocks, and anything under 1 writes none.
    for (int second = 0; second < static_cast<int>(seconds); ++second) {
      writer.Write(block.data(), block.size());
    }
    writer.Close();
  }
  return ReadFile(path);
}

std::string Patched(std::string wav, std::size_t offset, const std::string& bytes) {
  // The length stays the same as long as the bytes fit; running past the end makes the string
  // longer, and an offset beyond the end throws std::out_of_range.
  wav.replace(offset, bytes.size(), bytes);
  return wav;
}

}  // namespace vellmor::testing
