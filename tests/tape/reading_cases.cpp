// SPDX-License-Identifier: MIT
#include "reading_cases.h"

#include <cmath>

#include "lossy.h"

namespace vellmor::testing {
namespace {

// Builds the table of ways to play a record badly, each row pairing a speed and a sample rate with
// a function that makes the samples. No record is played while the table is built; that waits
// until a caller hands one to the row's play function. Damage to finished sound goes through Then,
// which starts from PlayClean, while changes of tape speed go through PlayAtSpeed, since they must
// be made as the sound is generated. ReadingCases repeats the shared rows at two speeds and the
// drift and worn-tape rows at three, then adds single rows by hand.
constexpr double kPi = 3.14159265358979323846;

using tape::TapeSpeed;
// A way of playing, from either source.
using Play = std::function<Samples(const tape::Record&, Source, TapeSpeed, int)>;

Play AtSpeed(std::function<double(double)> speed) {
  return [speed](const tape::Record& record, Source source, TapeSpeed tapeSpeed, int rate) {
    return PlayAtSpeed(record, tapeSpeed, rate, speed, source);
  };
}

Play Then(std::function<void(Samples&, int rate)> degrade) {
  return [degrade](const tape::Record& record, Source source, TapeSpeed tapeSpeed, int rate) {
    Samples samples = PlayClean(record, tapeSpeed, rate, source);
    degrade(samples, rate);
    return samples;
  };
}

// How long the record sounds, for drifts that span it.
double Duration(const Samples& samples, int rate) { return double(samples.size()) / rate; }

Samples Wobbling(const tape::Record& record, Source source, TapeSpeed speed, int rate, double wow,
                 double wowHz, double flutter, double flutterHz) {
  return PlayAtSpeed(
      record, speed, rate,
      [=](double t) {
        return 1.0 + wow * std::sin(2 * kPi * wowHz * t) + flutter * std::sin(2 * kPi * flutterHz * t);
      },
      source);
}

// What forty years and a worn deck do to a cassette, one effect at a time
// and all together; every one at each of the three speeds.
std::vector<std::pair<std::string, Play>> WornTapeCases() {
  std::vector<std::pair<std::string, Play>> cases = {
      {"wow_2_5_percent_0_4_hz",
       [](const tape::Record& r, Source o, TapeSpeed v, int rate) { return Wobbling(r, o, v, rate, 0.025, 0.4, 0, 0); }},
      {"wow_2_5_percent_1_hz",
       [](const tape::Record& r, Source o, TapeSpeed v, int rate) { return Wobbling(r, o, v, rate, 0.025, 1.0, 0, 0); }},
      {"flutter_0_4_percent_8_hz",
       [](const tape::Record& r, Source o, TapeSpeed v, int rate) { return Wobbling(r, o, v, rate, 0, 0, 0.004, 8); }},
      {"flutter_0_4_percent_15_hz",
       [](const tape::Record& r, Source o, TapeSpeed v, int rate) { return Wobbling(r, o, v, rate, 0, 0, 0.004, 15); }},
      {"dropouts_15_to_20_db", Then([](Samples& s, int rate) { AddDropouts(s, 15, 20, 2.0, rate, 5); })},
      {"dull_head_low_pass_1_8_khz", Then([](Samples& s, int rate) { LowPass2(s, 1800, rate); })},
      {"hum_50_hz_harmonics_half_peak",
       Then([](Samples& s, int rate) { AddHumWithHarmonics(s, 50, 0.5, rate); })},
      {"saturation_soft_clip", Then([](Samples& s, int) { SoftClip(s, 6.0); })},
      {"phase_90_degrees", Then([](Samples& s, int rate) { ShiftPhase90(s, rate); })},
      {"level_minus_40_db_8_bit", Then([](Samples& s, int) {
         Scale(s, 0.01f);
         Quantize(s, 8);
       })},
      {"level_swinging_half_4_hz", Then([](Samples& s, int rate) { SwingLevel(s, 0.5, 4.0, rate); })},
      {"all_at_once", [](const tape::Record& r, Source o, TapeSpeed v, int rate) {
         Samples s = Wobbling(r, o, v, rate, 0.01, 0.5, 0.002, 10);
         LowPass2(s, 3000, rate);
         AddHumWithHarmonics(s, 50, 0.5, rate);
         AddDropouts(s, 15, 20, 2.0, rate, 9);
         AddHiss(s, 18, 13);
         AddOffset(s, 0.2f * Peak(s));
         return s;
       }},
  };
  const Samples probe(1, 0.0f);
  if (Mp3RoundTrip(probe, 44100, 64)) {
    cases.push_back({"lossy_mp3_64_kbit", Then([](Samples& s, int rate) {
                       s = Mp3RoundTrip(s, rate, 64).value_or(Samples{});
                     })});
  }
  return cases;
}

}  // namespace

Samples PlayClean(const tape::Record& record, TapeSpeed speed, int sampleRate, Source source) {
  return tape::EncodeRecording(record, WrittenBy(source, speed, sampleRate));
}

namespace {

std::vector<ReadingCase> CasesFrom(Source source);

}  // namespace

std::vector<ReadingCase> ReadingCases() {
  std::vector<ReadingCase> cases = CasesFrom(Source::Sine);
  for (ReadingCase& square : CasesFrom(Source::Square)) {
    square.name = "square_" + square.name;
    cases.push_back(std::move(square));
  }
  return cases;
}

namespace {

// A case as the tests call it: played from its source.
ReadingCase Case(const std::string& name, Source source, TapeSpeed speed, int rate, const Play& play,
                 Outcome outcome = Outcome::Exact) {
  const auto played = [play, source](const tape::Record& record, TapeSpeed tapeSpeed, int sampleRate) {
    return play(record, source, tapeSpeed, sampleRate);
  };
  return {name, source, speed, rate, played, outcome};
}

std::vector<ReadingCase> CasesFrom(Source source) {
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
    cases.push_back(Case("normal_" + name, source, TapeSpeed::Normal, rateOf(name), play));
    cases.push_back(Case("hypertape3_" + name, source, TapeSpeed::Hypertape3, rateOf(name), play));
  }
  // A drift of 5 % across the record, both ways: the record's length is
  // only known once played, so the drift follows the clean length.
  for (const double drift : {0.05, -0.05}) {
    const std::string name = drift > 0 ? "drift_up_5_percent" : "drift_down_5_percent";
    const Play play = [drift](const tape::Record& record, Source from, TapeSpeed speed, int rate) {
      const double length = Duration(PlayClean(record, speed, rate, from), rate);
      return PlayAtSpeed(
          record, speed, rate,
          [=](double t) { return 1.0 - drift + 2.0 * drift * std::min(1.0, t / length); }, from);
    };
    cases.push_back(Case("normal_" + name, source, TapeSpeed::Normal, 44100, play));
    cases.push_back(Case("hypertape3_" + name, source, TapeSpeed::Hypertape3, 44100, play));
    cases.push_back(Case("hypertape6_" + name, source, TapeSpeed::Hypertape6, 44100, play));
  }
  for (const auto& [name, play] : WornTapeCases()) {
    // Dips in the sound are doubted where they fall, even when read right.
    const bool dips = name.find("dropouts") != std::string::npos || name == "all_at_once";
    const bool lossy = name.find("lossy") != std::string::npos;
    for (const auto& [prefix, speed] : {std::pair{"normal_", TapeSpeed::Normal},
                                        std::pair{"hypertape3_", TapeSpeed::Hypertape3},
                                        std::pair{"hypertape6_", TapeSpeed::Hypertape6}}) {
      Outcome outcome = dips || (lossy && speed == TapeSpeed::Hypertape6) ? Outcome::Doubted : Outcome::Exact;
      cases.push_back(Case(prefix + name, source, speed, 44100, play, outcome));
    }
  }
  // Hiss: tape at normal speed is read through more of it than Hypertape.
  cases.push_back(Case("normal_hiss_8_db", source, TapeSpeed::Normal, 44100,
                       Then([](Samples& s, int) { AddHiss(s, 8, 11); })));
  cases.push_back(Case("hypertape3_hiss_12_db", source, TapeSpeed::Hypertape3, 44100,
                       Then([](Samples& s, int) { AddHiss(s, 12, 11); })));
  cases.push_back(Case("hypertape6_hiss_12_db", source, TapeSpeed::Hypertape6, 44100,
                       Then([](Samples& s, int) { AddHiss(s, 12, 11); })));
  // Hypertape 6x through more hiss than the table asks: a third there is a
  // cycle and a half, and each bit is read from its whole sound.
  // The square wave's hiss is set against its whole power, a fifth of which
  // lies in its harmonics, which the band leaves out: its tones hear 1 dB
  // more hiss than the sine's, and a byte is doubted (the sine's first is
  // at 6 dB).
  cases.push_back(Case("hypertape6_hiss_8_db", source, TapeSpeed::Hypertape6, 44100,
                       Then([](Samples& s, int) { AddHiss(s, 8, 11); }),
                       source == Source::Square ? Outcome::Doubted : Outcome::Exact));
  // The square wave behind a dull head, with hiss: a change of tone hides
  // in every SYN, and the record was not found at all (its leader is now
  // read on trial by its sound). Its bytes are read right, a few doubted.
  cases.push_back(Case("hypertape6_dull_head_1_8_khz_hiss_14_db", source, TapeSpeed::Hypertape6, 44100,
                       Then([](Samples& s, int rate) {
                         LowPass2(s, 1800, rate);
                         AddHiss(s, 14, 5);
                       }),
                       source == Source::Square ? Outcome::Doubted : Outcome::Exact));
  // Mild hiss in the silence before a record once left the tones' lengths
  // learnt where neither tone falls, and the record was never found.
  cases.push_back(Case("hypertape3_hiss_20_db", source, TapeSpeed::Hypertape3, 44100,
                       Then([](Samples& s, int) { AddHiss(s, 20, 11); })));
  cases.push_back(Case("hypertape6_hiss_20_db", source, TapeSpeed::Hypertape6, 44100,
                       Then([](Samples& s, int) { AddHiss(s, 20, 11); })));
  cases.push_back(Case("normal_rate_11025", source, TapeSpeed::Normal, 11025, Then([](Samples&, int) {})));
  cases.push_back(Case("normal_noise_10_db", source, TapeSpeed::Normal, 44100,
                       Then([](Samples& s, int) { AddNoise(s, 10, 7); })));
  cases.push_back(Case("hypertape3_noise_16_db", source, TapeSpeed::Hypertape3, 44100,
                       Then([](Samples& s, int) { AddNoise(s, 16, 7); })));
  cases.push_back(Case("hypertape2_clean", source, TapeSpeed::Hypertape2, 44100, Then([](Samples&, int) {})));
  cases.push_back(Case("hypertape6_clean", source, TapeSpeed::Hypertape6, 44100, Then([](Samples&, int) {})));
  cases.push_back(Case("hypertape6_rate_22050", source, TapeSpeed::Hypertape6, 22050, Then([](Samples&, int) {})));
  cases.push_back(Case("hypertape3_rate_11025", source, TapeSpeed::Hypertape3, 11025, Then([](Samples&, int) {})));
  cases.push_back(Case("hypertape6_rate_11025", source, TapeSpeed::Hypertape6, 11025, Then([](Samples&, int) {})));
  return cases;
}

}  // namespace
}  // namespace vellmor::testing
