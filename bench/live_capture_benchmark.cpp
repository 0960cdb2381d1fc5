// SPDX-License-Identifier: MIT
// The live capture's path (16-bit samples, the WAV written as it comes, the
// decoder fed in blocks, records reported) fed from a stand-in deck as fast
// as it goes: the decoder's processor share of real time, how late a record
// is reported after its last EOT, and the peak memory of a 1-minute against
// a 60-minute capture (each run in a process of its own).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio_encoder.h"
#include "capture_session.h"
#include "cassette_format.h"

namespace {

using vellmor::audio::SoundSource;
constexpr int kRate = 44100;
constexpr std::size_t kBlockFrames = 4096;  // about what a sound card hands over

// One side of a cassette, over and over: a record of 32 bytes at normal
// speed between two seconds of silence, in both channels.
class StandInDeck : public SoundSource {
 public:
  explicit StandInDeck(double seconds) : total_(static_cast<std::uint64_t>(seconds * kRate)) {
    vellmor::tape::Record record;
    record.id = 0x01;
    record.address = 0x2000;
    for (int index = 0; index < 32; ++index) record.data.push_back(static_cast<std::uint8_t>(index));
    record.checksum = vellmor::tape::CassetteChecksum(record.address, record.data);
    vellmor::tape::EncoderSettings settings;
    settings.silenceSeconds = 2.0;
    cycle_ = vellmor::tape::EncodeRecording(record, settings);
  }

  [[nodiscard]] int channels() const override { return 2; }
  void Read(std::vector<float>& interleaved, std::chrono::milliseconds) override {
    const std::uint64_t frames = std::min<std::uint64_t>(kBlockFrames, total_ - fed_);
    interleaved.resize(frames * 2);
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
      const float sample = cycle_[(fed_ + frame) % cycle_.size()];
      interleaved[frame * 2] = sample;
      interleaved[frame * 2 + 1] = sample;
    }
    fed_ += frames;
  }
  [[nodiscard]] std::size_t droppedFrames() const override { return 0; }
  [[nodiscard]] bool exhausted() const override { return fed_ >= total_; }
  [[nodiscard]] double fedSeconds() const { return static_cast<double>(fed_) / kRate; }

 private:
  std::uint64_t total_;
  std::uint64_t fed_ = 0;
  std::vector<float> cycle_;
};

class Watch : public vellmor::audio::CaptureListener {
 public:
  explicit Watch(const StandInDeck& deck) : deck_(deck) {}
  void RecordRead(const vellmor::tape::Record& record) override {
    ++records_;
    if (record.checksumGood) ++good_;
    worstDelay_ = std::max(worstDelay_, deck_.fedSeconds() - record.origin.endSeconds);
  }
  int records_ = 0;
  int good_ = 0;
  double worstDelay_ = 0.0;

 private:
  const StandInDeck& deck_;
};

int RunOne(double seconds, const std::string& wav) {
  StandInDeck deck(seconds);
  Watch watch(deck);
  vellmor::audio::CaptureSettings settings;
  settings.wavPath = wav;
  const std::atomic<bool> stop{false};
  const auto start = std::chrono::steady_clock::now();
  const vellmor::audio::CaptureOutcome outcome =
      vellmor::audio::CaptureFrom(deck, {}, settings, watch, stop);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("capture %6.0f s: %d records (%d good), decoder %.2f s of processor time = %.1fx "
              "real time (%.2f %% of one core), whole path %.1fx real time, report at most "
              "%.3f s after the record's end, peak memory %ld KiB, WAV %s\n",
              outcome.seconds, watch.records_, watch.good_, outcome.decodeSeconds,
              outcome.seconds / outcome.decodeSeconds, 100.0 * outcome.decodeSeconds / outcome.seconds,
              outcome.seconds / wall, watch.worstDelay_, usage.ru_maxrss, outcome.saved ? "kept" : "lost");
  std::filesystem::remove(wav);
  // The capture may end inside a record; every whole one must read.
  return outcome.saved && watch.good_ >= watch.records_ - 1 && watch.good_ > 0 ? 0 : 1;
}

long PeakOfRun(const char* self, const char* seconds, const std::string& wav) {
  const pid_t child = fork();
  if (child == 0) {
    execl(self, self, seconds, wav.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return RunOne(std::atof(argv[1]), argv[2]);
  const std::string wav =
      (std::filesystem::temp_directory_path() / ("bench-capture-" + std::to_string(getpid()) + ".wav"))
          .string();
  const long minute = PeakOfRun(argv[0], "60", wav);
  const long hour = PeakOfRun(argv[0], "3600", wav);
  if (minute <= 0 || hour <= 0) return 1;
  std::printf("peak memory: 60 min %ld KiB / 1 min %ld KiB = %.2f (target <= 1.2)\n", hour, minute,
              static_cast<double>(hour) / static_cast<double>(minute));
  return 0;
}
