// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "audio_encoder.h"
#include "record.h"

namespace vellmor::testing {

// Ways a recording suffers between the KIM-1 and the sound file, each with a
// fixed seed so that every run hears exactly the same sound.
using Samples = std::vector<float>;

// Who wrote the tape: the project's encoder with its sine tones, or the
// KIM-1 itself, whose port pin gives a square wave a little off half duty
// (45 % high), rounded by the cable and the deck's input (an RC of 30 us).
enum class Source { Sine, Square };

[[nodiscard]] tape::EncoderSettings WrittenBy(Source source, tape::TapeSpeed speed, int sampleRate);

// A record of `size` bytes of text-like data, the same for the same seed.
[[nodiscard]] tape::Record SampleRecord(std::size_t size, std::uint8_t id = 1,
                                        std::uint16_t address = 0x2000, unsigned seed = 1);

// The tape played at a speed that varies: `speed(t)` is the factor at time t
// in the played sound (1.1 = 10 % fast). Resamples by interpolation of an
// encoding made at four times the rate.
[[nodiscard]] Samples PlayAtSpeed(const tape::Record& record, tape::TapeSpeed tapeSpeed,
                                  int sampleRate, const std::function<double(double)>& speed,
                                  Source source = Source::Sine);

void Scale(Samples& samples, float factor);
void AddOffset(Samples& samples, float offset);
void Clip(Samples& samples, float limit);
void LowPass(Samples& samples, double cornerHz, int sampleRate);   // first order
void HighPass(Samples& samples, double cornerHz, int sampleRate);  // first order
// White noise at the given signal-to-noise ratio, against the signal's power
// while it sounds.
void AddNoise(Samples& samples, double snrDb, unsigned seed);
void AddHum(Samples& samples, double hz, double levelDb, int sampleRate);
void Silence(Samples& samples, double fromSeconds, double seconds, int sampleRate);
[[nodiscard]] float Peak(const Samples& samples);

// What a worn cassette and its deck add, each a function of the played sound.
// A second-order Butterworth low-pass: a dull or misaligned playback head.
void LowPass2(Samples& samples, double cornerHz, int sampleRate);
// Pink noise (power falling 3 dB an octave, like tape hiss) at the given
// ratio to the signal's power while it sounds.
void AddHiss(Samples& samples, double snrDb, unsigned seed);
// Mains hum: `hz` and its 2nd to 5th harmonics, together peaking at
// `shareOfPeak` of the signal's peak.
void AddHumWithHarmonics(Samples& samples, double hz, double shareOfPeak, int sampleRate);
// Dips of `minDb` to `maxDb` lasting 10 to 30 ms, one every `everySeconds`
// (give or take a third), with soft edges as a lifted tape gives them.
void AddDropouts(Samples& samples, double minDb, double maxDb, double everySeconds,
                 int sampleRate, unsigned seed);
// A level far too high, rounded off by the tape: tanh of `drive` times the
// sound at its peak.
void SoftClip(Samples& samples, double drive);
// Every component shifted by 90 degrees (a windowed Hilbert transformer).
void ShiftPhase90(Samples& samples, int sampleRate);
// The level swinging by `depth` (0.5: down to half) `hz` times a second.
void SwingLevel(Samples& samples, double depth, double hz, int sampleRate);
// Stored with `bits` bits per sample (rounded to the nearest step).
void Quantize(Samples& samples, int bits);

}  // namespace vellmor::testing
