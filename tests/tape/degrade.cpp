// SPDX-License-Identifier: MIT
#include "degrade.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vellmor::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

tape::Record SampleRecord(std::size_t size, std::uint8_t id, std::uint16_t address,
                          unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  tape::Record record;
  record.id = id;
  record.address = address;
  record.data.resize(size);
  for (auto& b : record.data) b = static_cast<std::uint8_t>(byte(random));
  return record;
}

Samples PlayAtSpeed(const tape::Record& record, tape::TapeSpeed tapeSpeed, int sampleRate,
                    const std::function<double(double)>& speed) {
  constexpr int kOversampling = 4;
  tape::EncoderSettings settings;
  settings.sampleRate = sampleRate * kOversampling;
  settings.speed = tapeSpeed;
  const Samples fine = tape::EncodeRecording(record, settings);
  Samples played;
  played.reserve(fine.size() / kOversampling + fine.size() / 8);
  double position = 0.0;  // in the fine samples
  for (std::size_t i = 0;; ++i) {
    const auto index = static_cast<std::size_t>(position);
    if (index + 1 >= fine.size()) break;
    const double fraction = position - static_cast<double>(index);
    played.push_back(static_cast<float>(fine[index] * (1.0 - fraction) + fine[index + 1] * fraction));
    position += kOversampling * speed(static_cast<double>(i) / sampleRate);
  }
  return played;
}

void Scale(Samples& samples, float factor) {
  for (float& s : samples) s *= factor;
}

void AddOffset(Samples& samples, float offset) {
  for (float& s : samples) s += offset;
}

void Clip(Samples& samples, float limit) {
  for (float& s : samples) s = std::clamp(s, -limit, limit);
}

void LowPass(Samples& samples, double cornerHz, int sampleRate) {
  const double a = std::exp(-2.0 * kPi * cornerHz / sampleRate);
  double y = 0.0;
  for (float& s : samples) {
    y = (1.0 - a) * s + a * y;
    s = static_cast<float>(y);
  }
}

void HighPass(Samples& samples, double cornerHz, int sampleRate) {
  const double a = std::exp(-2.0 * kPi * cornerHz / sampleRate);
  double y = 0.0;
  double previous = 0.0;
  for (float& s : samples) {
    y = a * (y + s - previous);
    previous = s;
    s = static_cast<float>(y);
  }
}

void AddNoise(Samples& samples, double snrDb, unsigned seed) {
  double power = 0.0;
  std::size_t sounding = 0;
  for (const float s : samples) {
    if (s != 0.0f) {
      power += double{s} * s;
      ++sounding;
    }
  }
  power /= std::max<std::size_t>(sounding, 1);
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, std::sqrt(power / std::pow(10.0, snrDb / 10.0)));
  for (float& s : samples) s += static_cast<float>(noise(random));
}

void AddHum(Samples& samples, double hz, double levelDb, int sampleRate) {
  const float amplitude = Peak(samples) * static_cast<float>(std::pow(10.0, levelDb / 20.0));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] += amplitude * static_cast<float>(std::sin(2.0 * kPi * hz * i / sampleRate));
  }
}

void Silence(Samples& samples, double fromSeconds, double seconds, int sampleRate) {
  const auto from = static_cast<std::size_t>(fromSeconds * sampleRate);
  const auto to = std::min(samples.size(), from + static_cast<std::size_t>(seconds * sampleRate));
  for (std::size_t i = from; i < to; ++i) samples[i] = 0.0f;
}

float Peak(const Samples& samples) {
  float peak = 0.0f;
  for (const float s : samples) peak = std::max(peak, std::fabs(s));
  return peak;
}

}  // namespace vellmor::testing
