// SPDX-License-Identifier: MIT
#include "recording_fixture.h"

#include "audio_encoder.h"
#include "cassette_format.h"
#include "sound_file.h"
#include "temp_folder.h"

namespace vellmor::testing {
namespace {

// 100 SYNs, '*', then ID, SAL and SAH as hex pairs; the damage falls on the
// low digit of the fifth data byte, away from the bytes that tell the kind.
constexpr std::size_t kDamagedDigit = 100 + 1 + 6 + 2 * 4 + 1;
constexpr double kGapSeconds = 0.2;

}  // namespace

tape::Record MakeRecord(std::uint8_t id, std::uint16_t address, std::vector<std::uint8_t> data) {
  tape::Record record;
  record.id = id;
  record.address = address;
  record.data = std::move(data);
  record.checksum = tape::CassetteChecksum(record.address, record.data);
  record.checksumGood = true;
  return record;
}

std::string RecordingOf(const std::vector<PlayedRecord>& records, int sampleRate) {
  const TempFolder folder;
  const std::string path = folder / "recording.wav";
  {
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
        std::uint8_t& digit = characters.at(kDamagedDigit);
        digit = digit == '5' ? '6' : '5';
      }
      encoder.Characters(characters);
      encoder.Silence(kGapSeconds);
    }
    encoder.Flush();
    writer.Close();
  }
  return ReadFile(path);
}

std::string Patched(std::string wav, std::size_t offset, const std::string& bytes) {
  wav.replace(offset, bytes.size(), bytes);
  return wav;
}

}  // namespace vellmor::testing
