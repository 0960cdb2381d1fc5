// SPDX-License-Identifier: MIT
#include "degrade.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vellmor::testing {
namespace {

// Turns a record into played sound and then spoils that sound in place, with the seeded and filter
// effects starting afresh at each call. PlayAtSpeed makes the sample buffer, and a caller chains
// the other functions over it. Their order changes the result: hum and soft clipping measure the
// buffer's peak as it stands, while noise and hiss measure its power over samples that are not
// exactly zero. An offset or noise added earlier therefore makes former silence count as sound.
constexpr double kPi = 3.14159265358979323846;

}  // namespace

tape::EncoderSettings WrittenBy(Source source, tape::TapeSpeed speed, int sampleRate) {
  tape::EncoderSettings settings;
  settings.sampleRate = sampleRate;
  settings.speed = speed;
  // A sine source keeps the encoder's own defaults for the shape of the wave.
  if (source == Source::Square) {
    settings.square = true;
    settings.dutyCycle = 0.45;
    settings.riseSeconds = 30e-6;
  }
  return settings;
}

tape::Record SampleRecord(std::size_t size, std::uint8_t id, std::uint16_t address,
                          unsigned seed) {
  std::mt19937 random(seed);
  // Drawn as int because the standard distribution does not take 8-bit types; each value from 0 to
  // 255 is equally likely.
  std::uniform_int_distribution<int> byte(0, 255);
  tape::Record record;
  record.id = id;
  record.address = address;
  record.data.resize(size);
  for (auto& b : record.data) b = static_cast<std::uint8_t>(byte(random));
  return record;
}

Samples PlayAtSpeed(const tape::Record& record, tape::TapeSpeed tapeSpeed, int sampleRate,
                    const std::function<double(double)>& speed, Source source) {
  constexpr int kOversampling = 4;
  const tape::EncoderSettings settings = WrittenBy(source, tapeSpeed, sampleRate * kOversampling);
  const Samples fine = tape::EncodeRecording(record, settings);
  Samples played;
  // A quarter of the fine samples is the length at speed 1; the extra eighth is half as much
  // again, enough for a tape running at about two thirds speed without reallocating.
  played.reserve(fine.size() / kOversampling + fine.size() / 8);
  double position = 0.0;  // in the fine samples
  for (std::size_t i = 0;; ++i) {
    const auto index = static_cast<std::size_t>(position);
    // Interpolation needs the following sample too, so the last one only serves as a neighbour.
    // This is the loop's only exit, so `speed` must keep the position moving forward.
    if (index + 1 >= fine.size()) break;
    const double fraction = position - static_cast<double>(index);
    played.push_back(static_cast<float>(fine[index] * (1.0 - fraction) + fine[index + 1] * fraction));
    // At speed 1.1 each played sample advances 4.4 fine ones. The time passed to `speed` counts
    // played samples, not the position on the tape.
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
  // The limit must not be negative, as std::clamp needs its lower bound no higher than its upper.
  for (float& s : samples) s = std::clamp(s, -limit, limit);
}

void LowPass(Samples& samples, double cornerHz, int sampleRate) {
  // The share of the old output kept at each sample: a 1000 Hz corner at 44100 Hz gives about
  // 0.867, so 13 % comes from the new input. The two weights sum to 1, which leaves a steady level
  // unchanged.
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
    // Saved before `s` is overwritten, since the next difference needs the input and not the
    // output.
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
  // Noise power is the signal's divided by the ratio: 20 dB gives a hundredth of the power, so a
  // deviation of a tenth of the signal's RMS.
  std::normal_distribution<double> noise(0.0, std::sqrt(power / std::pow(10.0, snrDb / 10.0)));
  for (float& s : samples) s += static_cast<float>(noise(random));
}

void AddHum(Samples& samples, double hz, double levelDb, int sampleRate) {
  // Measured before any hum is added; -20 dB gives a tenth of the peak.
  const float amplitude = Peak(samples) * static_cast<float>(std::pow(10.0, levelDb / 20.0));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] += amplitude * static_cast<float>(std::sin(2.0 * kPi * hz * i / sampleRate));
  }
}

void Silence(Samples& samples, double fromSeconds, double seconds, int sampleRate) {
  const auto from = static_cast<std::size_t>(fromSeconds * sampleRate);
  // The end is held to the buffer; a start beyond it leaves the loop nothing to do.
  const auto to = std::min(samples.size(), from + static_cast<std::size_t>(seconds * sampleRate));
  for (std::size_t i = from; i < to; ++i) samples[i] = 0.0f;
}

void LowPass2(Samples& samples, double cornerHz, int sampleRate) {
  const double w = 2.0 * kPi * cornerHz / sampleRate;
  // sin(w) / 2Q with Q = 1 / sqrt(2), the Butterworth value.
  const double alpha = std::sin(w) / std::sqrt(2.0);
  const double c = std::cos(w);
  const double a0 = 1.0 + alpha;
  const double b0 = (1.0 - c) / 2.0 / a0, b1 = (1.0 - c) / a0, b2 = b0;
  const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (float& s : samples) {
    const double y = b0 * s + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // The older values move first, and `s` is replaced last because x1 must hold the input.
    x2 = x1;
    x1 = s;
    y2 = y1;
    y1 = y;
    s = static_cast<float>(y);
  }
}

namespace {

// The signal's mean power while it sounds (silence left out).
double SoundingPower(const Samples& samples) {
  double power = 0.0;
  std::size_t sounding = 0;
  for (const float s : samples) {
    if (s != 0.0f) {
      power += double{s} * s;
      ++sounding;
    }
  }
  // Silence or an empty buffer gives 0 instead of a division by zero.
  return power / static_cast<double>(std::max<std::size_t>(sounding, 1));
}

}  // namespace

void AddHiss(Samples& samples, double snrDb, unsigned seed) {
  const double power = SoundingPower(samples);
  std::mt19937 random(seed);
  std::normal_distribution<double> white(0.0, 1.0);
  // White noise through a bank of first-order sections spread over the
  // band: within half a dB of 1/f from 10 Hz to 20 kHz.
  Samples pink(samples.size());
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  double pinkPower = 0.0;
  for (float& p : pink) {
    const double w = white(random);
    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.96900 * b2 + w * 0.1538520;
    b3 = 0.86650 * b3 + w * 0.3104856;
    b4 = 0.55000 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.0168980;
    const double value = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
    // Set after the sum, so b6 brings the previous sample's white noise into the next value.
    b6 = w * 0.115926;
    p = static_cast<float>(value);
    pinkPower += value * value;
  }
  pinkPower /= static_cast<double>(std::max<std::size_t>(pink.size(), 1));
  // Scaled by the power this very noise turned out to have, so the bank's own gain does not
  // matter.
  const double gain = std::sqrt(power / std::pow(10.0, snrDb / 10.0) / pinkPower);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] += static_cast<float>(gain * pink[i]);
  }
}

void AddHumWithHarmonics(Samples& samples, double hz, double shareOfPeak, int sampleRate) {
  // A rectifier's hum: strong odd harmonics, weaker even ones.
  constexpr double kHarmonics[] = {1.0, 0.3, 0.5, 0.15, 0.3};
  const auto hum = [&](std::size_t i) {
    double value = 0.0;
    for (int h = 0; h < 5; ++h) {
      // The added `h` radians stagger the harmonics' phases, so the peak of the sum has to be
      // searched for below.
      value += kHarmonics[h] * std::sin(2.0 * kPi * hz * (h + 1) * double(i) / sampleRate + h);
    }
    return value;
  };
  double humPeak = 0.0;
  // One period of the fundamental holds whole periods of every harmonic, so it is enough to
  // search: 883 samples for 50 Hz at 44100 Hz.
  for (std::size_t i = 0; i < static_cast<std::size_t>(sampleRate / hz) + 1; ++i) {
    humPeak = std::max(humPeak, std::fabs(hum(i)));
  }
  const double amplitude = shareOfPeak * Peak(samples) / humPeak;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] += static_cast<float>(amplitude * hum(i));
  }
}

void AddDropouts(Samples& samples, double minDb, double maxDb, double everySeconds,
                 int sampleRate, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double at = everySeconds * (0.3 + 0.7 * unit(random));
  const double total = double(samples.size()) / sampleRate;
  while (at < total) {
    // The factor left at the bottom of the dip: 20 dB leaves 0.1. The order of the random draws
    // decides which dips a seed gives.
    const double depth = std::pow(10.0, -(minDb + (maxDb - minDb) * unit(random)) / 20.0);
    const double length = 0.010 + 0.020 * unit(random);
    const double edge = 0.002;  // the fall and rise, within the length
    const auto from = static_cast<std::size_t>(at * sampleRate);
    const auto to = std::min(samples.size(), from + static_cast<std::size_t>(length * sampleRate));
    for (std::size_t i = from; i < to; ++i) {
      const double t = double(i - from) / sampleRate;
      // Rises from 0 to 1 over the first edge and falls back over the last. With a depth of 0.1, 1
      // ms into the dip is halfway, a factor of 0.55.
      const double into = std::min({1.0, t / edge, (length - t) / edge});
      samples[i] *= static_cast<float>(1.0 - (1.0 - depth) * std::max(0.0, into));
    }
    // Counted from start to start, 0.67 to 1.33 times `everySeconds`, which must be positive for
    // the loop to end.
    at += everySeconds * (0.67 + 0.66 * unit(random));
  }
}

void SoftClip(Samples& samples, double drive) {
  const double peak = Peak(samples);
  // Silence has no peak to divide by and stays as it is.
  if (peak <= 0.0) return;
  // Puts the loudest sample at 0.9 whatever the input level. With a drive of 2, a sample at half
  // the peak comes out near 0.71.
  const double scale = 0.9 / std::tanh(drive);
  for (float& s : samples) s = static_cast<float>(scale * std::tanh(drive * s / peak));
}

void ShiftPhase90(Samples& samples, int sampleRate) {
  // Odd taps 2 / (pi n), Blackman window; long enough (about 6 ms) that the
  // shift holds from a few hundred Hz up.
  const int half = static_cast<int>(0.003 * sampleRate) | 1;
  std::vector<double> taps(2 * half + 1, 0.0);
  for (int n = -half; n <= half; ++n) {
    // Also skips n = 0, where the tap formula would divide by zero.
    if (n % 2 == 0) continue;
    const double window = 0.42 + 0.5 * std::cos(kPi * n / (half + 1)) +
                          0.08 * std::cos(2.0 * kPi * n / (half + 1));
    taps[n + half] = 2.0 / (kPi * n) * window;
  }
  // Each output needs inputs on both sides, some of which would already be overwritten.
  const Samples input = samples;
  const auto size = static_cast<long>(input.size());
  for (long i = 0; i < size; ++i) {
    double sum = 0.0;
    for (int n = -half; n <= half; n += 1) {
      const double tap = taps[n + half];
      if (tap == 0.0) continue;
      // The taps are centred on sample i, so the sound is not delayed; beyond either end it counts
      // as silence.
      const long j = i - n;
      if (j >= 0 && j < size) sum += tap * input[static_cast<std::size_t>(j)];
    }
    samples[static_cast<std::size_t>(i)] = static_cast<float>(sum);
  }
}

void SwingLevel(Samples& samples, double depth, double hz, int sampleRate) {
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double phase = 2.0 * kPi * hz * double(i) / sampleRate;
    // Starts at full level and is lowest half a cycle later: a depth of 0.5 gives 1, then 0.75 at
    // a quarter cycle, then 0.5.
    samples[i] *= static_cast<float>(1.0 - depth * 0.5 * (1.0 - std::cos(phase)));
  }
}

void Quantize(Samples& samples, int bits) {
  const double steps = std::ldexp(1.0, bits - 1);
  for (float& s : samples) {
    // Signed steps reach one less upward than downward: with 8 bits, 1.0 becomes 127/128 while
    // -1.0 stays. Louder samples are clipped to that range.
    s = static_cast<float>(std::clamp(std::round(s * steps), -steps, steps - 1) / steps);
  }
}

float Peak(const Samples& samples) {
  float peak = 0.0f;
  for (const float s : samples) peak = std::max(peak, std::fabs(s));
  return peak;
}

}  // namespace vellmor::testing
