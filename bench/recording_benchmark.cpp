// SPDX-License-Identifier: MIT
// The cassette sound path, measured:
//   speed [wall]  decoding as a multiple of real time on one core, per speed and rate;
//            by the wall clock with `wall`, as the web benchmark's browser can only time it
//   memory M peak resident memory decoding an M-minute recording made on the fly
//   silence H  hours of silence: time and peak memory
//   encode   encoding a 4 KiB dump to a 16-bit WAV: time and file size
//   quality  every degradation of the tests, on a 2 KiB record
//   limits   the lowest signal-to-noise ratio and the widest speed range read
//   worn-limits  per speed: the lowest pink-hiss SNR, low-pass corner and the largest wow read
//   worn-copies [N]  N worn single copies per speed and source: how many are read, found, lost
// Samples come from the encoder in memory ("no I/O" source), so the decoder's
// own cost is what is timed.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audio_decoder.h"
#include "audio_encoder.h"
#include "cassette_format.h"
#include "degrade.h"
#include "reading_cases.h"
#include "sound_file.h"

namespace {

using vellmor::tape::AudioDecoder;
using vellmor::tape::Record;
using vellmor::tape::TapeSpeed;
using vellmor::testing::Samples;
using Clock = std::chrono::steady_clock;

const char* SpeedName(TapeSpeed speed) {
  switch (speed) {
    case TapeSpeed::Normal: return "normal";
    case TapeSpeed::Hypertape2: return "hypertape 2x";
    case TapeSpeed::Hypertape3: return "hypertape 3x";
    case TapeSpeed::Hypertape6: return "hypertape 6x";
  }
  return "";
}

struct Decoded {
  std::vector<Record> records;
  double seconds = 0.0;  // time spent decoding
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

double WallSeconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

Decoded Decode(const Samples& samples, int rate, double (*seconds)() = CpuSeconds) {
  AudioDecoder decoder(rate);
  const double start = seconds();
  constexpr std::size_t kBlock = 16384;
  for (std::size_t done = 0; done < samples.size(); done += kBlock) {
    decoder.Feed(samples.data() + done, std::min(kBlock, samples.size() - done));
  }
  decoder.Finish();
  Decoded decoded;
  decoded.seconds = seconds() - start;
  decoded.records = decoder.TakeRecords();
  return decoded;
}

bool ReadsBack(const std::vector<Record>& found, const Record& record) {
  return found.size() == 1 && found[0].checksumGood && found[0].data == record.data &&
         found[0].address == record.address && found[0].id == record.id;
}

int Speed(bool wall) {
  std::printf("decoding speed, one core, a 4 KiB record (x real time, best of %s: other work on the machine only slows):\n",
              wall ? "15, wall clock" : "5");
  const Record record = vellmor::testing::SampleRecord(4096, 1, 0x2000, 1);
  const struct { TapeSpeed speed; int rate; } runs[] = {
      {TapeSpeed::Normal, 44100}, {TapeSpeed::Normal, 96000},    {TapeSpeed::Hypertape3, 44100},
      {TapeSpeed::Hypertape6, 44100}, {TapeSpeed::Hypertape3, 96000}, {TapeSpeed::Normal, 22050}};
  for (const auto& run : runs) {
    const Samples samples = vellmor::testing::PlayClean(record, run.speed, run.rate);
    const double audio = double(samples.size()) / run.rate;
    std::vector<double> times;
    bool good = true;
    for (int i = 0; i < (wall ? 15 : 5); ++i) {
      const Decoded decoded = Decode(samples, run.rate, wall ? WallSeconds : CpuSeconds);
      good = good && ReadsBack(decoded.records, record);
      times.push_back(decoded.seconds);
    }
    std::sort(times.begin(), times.end());
    std::printf("  %-13s %6d Hz: %7.0fx real time (%.1f s of sound in %.3f s)%s\n", SpeedName(run.speed),
                run.rate, audio / times[0], audio, times[0], good ? "" : "  READ WRONG");
  }
  return 0;
}

long PeakKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int Memory(double minutes) {
  // Records of 256 bytes (31 s each), one after another with 2 s between
  // them, straight from the encoder into the decoder: nothing of the
  // recording is kept, and the records read are counted, then dropped.
  const int rate = 44100;
  AudioDecoder decoder(rate);
  vellmor::tape::EncoderSettings settings;
  vellmor::tape::AudioEncoder encoder(settings, [&decoder](const float* s, std::size_t n) { decoder.Feed(s, n); });
  std::size_t records = 0;
  std::size_t good = 0;
  const auto length = static_cast<std::uint64_t>(minutes * 60 * rate);
  while (encoder.samplesWritten() < length) {
    encoder.Silence(2.0);
    encoder.Characters(vellmor::tape::CassetteCharacters(
        vellmor::testing::SampleRecord(256, 1, 0x2000, static_cast<unsigned>(records))));
    encoder.Flush();
    for (const Record& record : decoder.TakeRecords()) good += record.checksumGood;
    ++records;
  }
  decoder.Finish();
  for (const Record& record : decoder.TakeRecords()) good += record.checksumGood;
  std::printf("%.0f-minute recording: %zu records written, %zu read good; peak memory %ld KiB\n",
              minutes, records, good, PeakKib());
  return 0;
}

int Silence(double hours) {
  // Hours of digital silence with a faint click every second: the decoder
  // must neither slow down nor grow.
  const int rate = 44100;
  AudioDecoder decoder(rate);
  std::vector<float> block(rate, 0.0f);
  const auto seconds = static_cast<long>(hours * 3600);
  const double start = CpuSeconds();
  std::size_t records = 0;
  for (long second = 0; second < seconds; ++second) {
    const auto click = static_cast<std::size_t>(second * 7919 % rate);
    block[click] = 1e-4f;
    decoder.Feed(block);
    block[click] = 0.0f;
    records += decoder.TakeRecords().size();
  }
  decoder.Finish();
  records += decoder.TakeRecords().size();
  std::printf("%.0f hours of silence: %zu records, %.1f s of CPU, peak memory %ld KiB\n", hours,
              records, CpuSeconds() - start, PeakKib());
  return 0;
}

int Encode(const char* folder) {
  const Record record = vellmor::testing::SampleRecord(4096, 1, 0x2000, 1);
  for (const TapeSpeed speed : {TapeSpeed::Normal, TapeSpeed::Hypertape6}) {
    const std::string path = std::string(folder) + "/encoded.wav";
    const auto start = Clock::now();
    vellmor::tape::EncoderSettings settings;
    settings.speed = speed;
    auto writer = vellmor::tape::WavWriter::Create(path, settings.sampleRate);
    vellmor::tape::AudioEncoder encoder(settings, [&writer](const float* s, std::size_t n) { writer.Write(s, n); });
    encoder.Encode(record);
    writer.Close();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    struct stat status {};
    ::stat(path.c_str(), &status);
    const double audio = double(encoder.samplesWritten()) / settings.sampleRate;
    std::printf("encoding a 4 KiB dump, %s, 44,100 Hz 16-bit mono WAV: %.3f s (%.0fx real time), "
                "%.1f s of sound, %lld bytes\n",
                SpeedName(speed), seconds, audio / seconds, audio, static_cast<long long>(status.st_size));
    ::unlink(path.c_str());
  }
  return 0;
}

// Bytes of the first record read that differ from the record (all of them
// when nothing was read).
std::size_t WrongBytes(const std::vector<Record>& found, const Record& record) {
  if (found.empty()) return record.data.size();
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < record.data.size(); ++i) {
    wrong += i >= found[0].data.size() || found[0].data[i] != record.data[i];
  }
  return wrong;
}

int Quality(const std::string& only) {
  std::printf("every degradation of the tests, on a 2 KiB record:\n");
  const Record record = vellmor::testing::SampleRecord(2048, 0x42, 0x2100, 3);
  int failures = 0;
  for (const auto& reading : vellmor::testing::ReadingCases()) {
    if (reading.name.find(only) == std::string::npos) continue;
    const Samples samples = reading.play(record, reading.speed, reading.sampleRate);
    const Decoded decoded = Decode(samples, reading.sampleRate);
    const bool good = ReadsBack(decoded.records, record);
    std::size_t doubts = decoded.records.empty() ? 0 : decoded.records[0].doubts.size();
    failures += !good;
    const std::string wrong =
        good ? "every byte right" : "NOT READ, " + std::to_string(WrongBytes(decoded.records, record)) + " bytes wrong";
    std::printf("  %-42s %s%s\n", reading.name.c_str(), wrong.c_str(),
                doubts ? (" (" + std::to_string(doubts) + " bytes doubted)").c_str() : "");
    if (!only.empty() && !decoded.records.empty()) {
      // Asked for by name: where each wrong byte is and how sure it was read.
      const Record& found = decoded.records[0];
      for (std::size_t i = 0; i < record.data.size() && i < found.data.size(); ++i) {
        if (found.data[i] == record.data[i]) continue;
        const auto doubt = std::find_if(found.doubts.begin(), found.doubts.end(),
                                        [i](const auto& d) { return d.offset == i; });
        std::printf("    byte %4zu: read $%02X, was $%02X, confidence %.2f%s", i, found.data[i],
                    record.data[i], found.confidence.size() > i ? found.confidence[i] : -1.0f,
                    doubt == found.doubts.end() ? ", not doubted" : "");
        if (doubt != found.doubts.end()) {
          std::printf(" at %.3f s, alternatives", doubt->seconds);
          for (const auto a : doubt->alternatives) std::printf(" $%02X", a);
        }
        std::printf("\n");
      }
      std::printf("    doubt confidences:");
      std::vector<double> confidences;
      for (const auto& d : found.doubts) confidences.push_back(d.confidence);
      std::sort(confidences.begin(), confidences.end());
      for (std::size_t i = 0; i < confidences.size() && i < 24; ++i) std::printf(" %.2f", confidences[i]);
      std::printf("\n");
      std::printf("    checksum %s, %zu repairs, %zu checksum doubts\n", found.checksumGood ? "good" : "bad",
                  found.repairs.size(), found.checksumDoubts.size());
    }
    std::fflush(stdout);
  }
  return failures == 0 ? 0 : 1;
}

int Limits() {
  const Record record = vellmor::testing::SampleRecord(2048, 0x42, 0x2100, 3);
  for (const TapeSpeed speed : {TapeSpeed::Normal, TapeSpeed::Hypertape3, TapeSpeed::Hypertape6}) {
    // White noise, 1 dB steps down; three seeds must all read.
    double lowest = NAN;
    const Samples clean = vellmor::testing::PlayClean(record, speed, 44100);
    for (double snr = 16; snr >= -4; snr -= 1) {
      bool all = true;
      for (unsigned seed = 1; seed <= 3 && all; ++seed) {
        Samples noisy = clean;
        vellmor::testing::AddNoise(noisy, snr, seed);
        all = ReadsBack(Decode(noisy, 44100).records, record);
      }
      if (!all) break;
      lowest = snr;
    }
    // Constant speed, 1 % steps out from 1.0 each way.
    const Record shortRecord = vellmor::testing::SampleRecord(256, 0x42, 0x2100, 3);
    const auto reads = [&](double factor) {
      return ReadsBack(Decode(vellmor::testing::PlayAtSpeed(shortRecord, speed, 44100,
                                                            [factor](double) { return factor; }),
                              44100).records,
                       shortRecord);
    };
    int slow = 0;
    while (slow < 60 && reads(1.0 - (slow + 1) / 100.0)) ++slow;
    int fast = 0;
    while (fast < 100 && reads(1.0 + (fast + 1) / 100.0)) ++fast;
    std::printf("%-13s: lowest SNR read (white noise, 3 seeds, 2 KiB): %.0f dB; speed range read: "
                "-%d %% to +%d %%\n",
                SpeedName(speed), lowest, slow, fast);
    std::fflush(stdout);
  }
  return 0;
}

// The limits of the worn-tape degradations, per speed: pink hiss (1 dB
// steps down, 2 KiB), the corner of a second-order low-pass (100 Hz steps
// down, 256 bytes) and wow at 0.5 Hz (0.5 % steps up, 256 bytes). A step
// counts when every byte comes back with a good checksum (doubts allowed).
int WornLimits() {
  using namespace vellmor::testing;
  const Record record = SampleRecord(2048, 0x42, 0x2100, 3);
  const Record shortRecord = SampleRecord(256, 0x42, 0x2100, 3);
  for (const Source source : {Source::Sine, Source::Square}) {
    for (const TapeSpeed speed : {TapeSpeed::Normal, TapeSpeed::Hypertape3, TapeSpeed::Hypertape6}) {
      const Samples clean = PlayClean(record, speed, 44100, source);
      double hiss = NAN;
      for (double snr = 20; snr >= -4; snr -= 1) {
        Samples noisy = clean;
        AddHiss(noisy, snr, 11);
        if (!ReadsBack(Decode(noisy, 44100).records, record)) break;
        hiss = snr;
      }
      const Samples shortClean = PlayClean(shortRecord, speed, 44100, source);
      double corner = NAN;
      for (double hz = 3000; hz >= 300; hz -= 100) {
        Samples dull = shortClean;
        LowPass2(dull, hz, 44100);
        if (!ReadsBack(Decode(dull, 44100).records, shortRecord)) break;
        corner = hz;
      }
      double wow = NAN;
      for (double depth = 0.01; depth <= 0.20001; depth += 0.005) {
        const Samples wobbling = PlayAtSpeed(
            shortRecord, speed, 44100,
            [depth](double t) { return 1.0 + depth * std::sin(2 * 3.14159265358979323846 * 0.5 * t); },
            source);
        if (!ReadsBack(Decode(wobbling, 44100).records, shortRecord)) break;
        wow = depth * 100;
      }
      std::printf("%-6s %-13s: lowest pink hiss SNR read: %.0f dB; lowest second-order low-pass corner: "
                  "%.0f Hz; largest wow at 0.5 Hz: %.1f %%\n",
                  source == Source::Sine ? "sine" : "square", SpeedName(speed), hiss, corner, wow);
      std::fflush(stdout);
    }
  }
  return 0;
}

// Worn single copies, as a collector finds them: each a different 256-byte
// record behind a dull head (second-order low-pass, 1.4 to 2.6 kHz) with
// pink hiss (12 to 24 dB) and a little wow, from both sources, at each
// speed. Counts what was read, what was found but not read, and what was
// not found at all.
int WornCopies(int copies) {
  using namespace vellmor::testing;
  std::mt19937 random(2718);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const TapeSpeed speed : {TapeSpeed::Normal, TapeSpeed::Hypertape3, TapeSpeed::Hypertape6}) {
    for (const Source source : {Source::Sine, Source::Square}) {
      int read = 0, unread = 0, unfound = 0;
      std::string lost;
      for (int copy = 0; copy < copies; ++copy) {
        const Record record = SampleRecord(256, 0x42, 0x2100, static_cast<unsigned>(copy + 1));
        const double corner = 1400 + 1200 * unit(random);
        const double hiss = 12 + 12 * unit(random);
        const double wow = 0.01 * unit(random);
        const auto seed = static_cast<unsigned>(random());
        Samples samples = PlayAtSpeed(
            record, speed, 44100,
            [wow](double t) { return 1.0 + wow * std::sin(2 * 3.14159265358979323846 * 0.5 * t); }, source);
        LowPass2(samples, corner, 44100);
        AddHiss(samples, hiss, seed);
        const std::vector<Record> found = Decode(samples, 44100).records;
        if (ReadsBack(found, record)) {
          ++read;
        } else {
          ++(found.empty() ? unfound : unread);
          char line[128];
          std::snprintf(line, sizeof line, "\n    copy %d (%.0f Hz, hiss %.1f dB, wow %.1f %%): %s", copy + 1,
                        corner, hiss, wow * 100, found.empty() ? "not found" : "not read");
          lost += line;
        }
      }
      std::printf("%-13s %-6s: %d of %d read, %d found but not read, %d not found%s\n", SpeedName(speed),
                  source == Source::Sine ? "sine" : "square", read, copies, unread, unfound, lost.c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "speed") return Speed(argc > 2 && std::string(argv[2]) == "wall");
  if (command == "once") {
    // One decoding of a 1 KiB record (normal speed unless "3" or "6" is
    // given; "square" for the square wave), for profilers.
    const std::string speed = argc > 2 ? argv[2] : "";
    const std::string source = argc > 3 ? argv[3] : "";
    const Record record = vellmor::testing::SampleRecord(1024, 1, 0x2000, 1);
    const Samples samples = vellmor::testing::PlayClean(
        record, speed == "6" ? TapeSpeed::Hypertape6 : speed == "3" ? TapeSpeed::Hypertape3 : TapeSpeed::Normal,
        44100, source == "square" ? vellmor::testing::Source::Square : vellmor::testing::Source::Sine);
    return ReadsBack(Decode(samples, 44100).records, record) ? 0 : 1;
  }
  if (command == "memory" && argc > 2) return Memory(std::atof(argv[2]));
  if (command == "encode" && argc > 2) return Encode(argv[2]);
  if (command == "silence" && argc > 2) return Silence(std::atof(argv[2]));
  if (command == "quality") return Quality(argc > 2 ? argv[2] : "");
  if (command == "limits") return Limits();
  if (command == "worn-limits") return WornLimits();
  if (command == "worn-copies") return WornCopies(argc > 2 ? std::atoi(argv[2]) : 60);
  std::fprintf(stderr, "usage: bench-recording speed [wall]|memory MINUTES|silence HOURS|encode FOLDER|quality [NAME PART]|limits|worn-limits|worn-copies [N]|once [3|6] [square]\n");
  return 2;
}
