// SPDX-License-Identifier: MIT
#include "reading_cases.h"

#include <cmath>

namespace vellmor::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;

using tape::TapeSpeed;
using Play = std::function<Samples(const tape::Record&, TapeSpeed, int)>;

Play AtSpeed(std::function<double(double)> speed) {
  return [speed](const tape::Record& record, TapeSpeed tapeSpeed, int rate) {
    return PlayAtSpeed(record, tapeSpeed, rate, speed);
  };
}

Play Then(std::function<void(Samples&, int rate)> degrade) {
  return [degrade](const tape::Record& record, TapeSpeed tapeSpeed, int rate) {
    Samples samples = PlayClean(record, tapeSpeed, rate);
    degrade(samples, rate);
    return samples;
  };
}

// How long the record sounds, for drifts that span it.
double Duration(const Samples& samples, int rate) { return double(samples.size()) / rate; }

}  // namespace

Samples PlayClean(const tape::Record& record, TapeSpeed speed, int sampleRate) {
  tape::EncoderSettings settings;
  settings.sampleRate = sampleRate;
  settings.speed = speed;
  return tape::EncodeRecording(record, settings);
}

std::vector<ReadingCase> ReadingCases() {
  std::vector<std::pair<std::string, Play>> both = {
      {"clean", Then([](Samples&, int) {})},
      {"rate_22050", Then([](Samples&, int) {})},
      {"rate_48000", Then([](Samples&, int) {})},
      {"rate_96000", Then([](Samples&, int) {})},
      {"peak_0_5_percent", Then([](Samples& s, int) { Scale(s, 0.005f / Peak(s)); })},
      {"peak_full_scale", Then([](Samples& s, int) { Scale(s, 1.0f / Peak(s)); })},
      {"dc_offset_30_percent", Then([](Samples& s, int) { AddOffset(s, 0.3f * Peak(s)); })},
      {"inverted", Then([](Samples& s, int) { Scale(s, -1.0f); })},
      {"clipped_at_20_percent", Then([](Samples& s, int) { Clip(s, 0.2f * Peak(s)); })},
      {"speed_minus_12_percent", AtSpeed([](double) { return 0.88; })},
      {"speed_plus_12_percent", AtSpeed([](double) { return 1.12; })},
      {"wow_2_percent_0_5_hz", AtSpeed([](double t) { return 1.0 + 0.02 * std::sin(2 * kPi * 0.5 * t); })},
      {"flutter_2_percent_8_hz", AtSpeed([](double t) { return 1.0 + 0.02 * std::sin(2 * kPi * 8 * t); })},
      {"low_pass_2_khz", Then([](Samples& s, int rate) { LowPass(s, 2000, rate); })},
      {"high_pass_500_hz", Then([](Samples& s, int rate) { HighPass(s, 500, rate); })},
      {"hum_50_hz_minus_10_db", Then([](Samples& s, int rate) { AddHum(s, 50, -10, rate); })},
  };
  std::vector<ReadingCase> cases;
  const auto rateOf = [](const std::string& name) {
    if (name == "rate_22050") return 22050;
    if (name == "rate_48000") return 48000;
    if (name == "rate_96000") return 96000;
    return 44100;
  };
  for (const auto& [name, play] : both) {
    cases.push_back({"normal_" + name, TapeSpeed::Normal, rateOf(name), play});
    cases.push_back({"hypertape3_" + name, TapeSpeed::Hypertape3, rateOf(name), play});
  }
  // A drift of 5 % across the record, both ways: the record's length is
  // only known once played, so the drift follows the clean length.
  for (const double drift : {0.05, -0.05}) {
    const std::string name = drift > 0 ? "drift_up_5_percent" : "drift_down_5_percent";
    const Play play = [drift](const tape::Record& record, TapeSpeed speed, int rate) {
      const double length = Duration(PlayClean(record, speed, rate), rate);
      return PlayAtSpeed(record, speed, rate,
                         [=](double t) { return 1.0 - drift + 2.0 * drift * std::min(1.0, t / length); });
    };
    cases.push_back({"normal_" + name, TapeSpeed::Normal, 44100, play});
    cases.push_back({"hypertape3_" + name, TapeSpeed::Hypertape3, 44100, play});
  }
  cases.push_back({"normal_rate_11025", TapeSpeed::Normal, 11025, Then([](Samples&, int) {})});
  cases.push_back({"normal_noise_10_db", TapeSpeed::Normal, 44100,
                   Then([](Samples& s, int) { AddNoise(s, 10, 7); })});
  cases.push_back({"hypertape3_noise_16_db", TapeSpeed::Hypertape3, 44100,
                   Then([](Samples& s, int) { AddNoise(s, 16, 7); })});
  cases.push_back({"hypertape2_clean", TapeSpeed::Hypertape2, 44100, Then([](Samples&, int) {})});
  cases.push_back({"hypertape6_clean", TapeSpeed::Hypertape6, 44100, Then([](Samples&, int) {})});
  cases.push_back({"hypertape6_rate_22050", TapeSpeed::Hypertape6, 22050, Then([](Samples&, int) {})});
  return cases;
}

}  // namespace vellmor::testing
