// SPDX-License-Identifier: MIT
#include "played_recording.h"

#include <random>

#include "audio_encoder.h"
#include "sound_file.h"

namespace vellmor::testing {
namespace {

// Turns a plan of tape records into a WAV: each record gets its checksum, becomes cassette
// characters, and goes through the encoder, whose sample callback writes to the file. Silence
// comes before the first record and after each one.
constexpr double kGapSeconds = 0.3;
constexpr int kRate = 44100;

tape::Record AsRecord(const TapeRecord& made) {
  tape::Record record;
  record.id = made.id;
  record.address = made.address;
  record.data = made.data;
  record.checksum = tape::CassetteChecksum(record.address, record.data);
  record.checksumGood = !made.checksumOff;
  // Changed after the correct value is computed, so address and data stay intact and only the
  // checksum disagrees.
  if (made.checksumOff) ++record.checksum;
  return record;
}

}  // namespace

std::vector<std::uint8_t> TextBytes(char letter) {
  return {0x0D, 0x0A, ' ', 'L', 'D', static_cast<std::uint8_t>(letter), 0x0D, 0x00, 0x00, '@'};
}

void WriteRecording(const std::string& path, const RecordingPlan& plan) {
  tape::WavWriter writer = tape::WavWriter::Create(path, kRate);
  std::mt19937 random(15);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::vector<float> degraded;
  tape::EncoderSettings settings;
  settings.sampleRate = kRate;
  settings.speed = plan.speed;
  // Captures locals by reference, so they must outlive the encoder's last callback.
  tape::AudioEncoder encoder(settings, [&](const float* samples, std::size_t count) {
    if (!plan.degraded) {
      writer.Write(samples, count);
      return;
    }
    degraded.assign(samples, samples + count);
    // A sample of 1.0 becomes 0.3 plus noise with a standard deviation of 0.05.
    for (float& sample : degraded) sample = sample * 0.3f + noise(random);
    writer.Write(degraded.data(), degraded.size());
  });
  encoder.Silence(kGapSeconds);
  for (std::size_t index = 0; index < plan.records.size(); ++index) {
    std::vector<std::uint8_t> characters = tape::CassetteCharactersAsRead(AsRecord(plan.records[index]));
    // Only shortens if cutAfter is within the character count; a larger value would append zero
    // characters.
    if (index + 1 == plan.records.size() && plan.cutAfter > 0) characters.resize(plan.cutAfter);
    encoder.Characters(characters);
    encoder.Silence(kGapSeconds);
  }
  encoder.Flush();
  writer.Close();
}

}  // namespace vellmor::testing
