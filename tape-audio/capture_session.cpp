// SPDX-License-Identifier: MIT
#include "capture_session.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>

#include "audio_decoder.h"
#include "capture_wav.h"
#include "io_failure.h"
#include "live_stream.h"
#include "recording_time.h"

namespace vellmor::audio {
namespace {

constexpr std::chrono::milliseconds kReadWait{50};
constexpr int kLevelsPerSecond = 10;

double ThreadSeconds() {
  timespec now{};
  (void)::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One channel out of interleaved frames, or their mean.
void MonoOf(const std::vector<float>& interleaved, std::size_t frames, int channels,
            tape::Channel channel, std::vector<float>& mono) {
  mono.resize(frames);
  const auto width = static_cast<std::size_t>(channels);
  const std::size_t pick = channel == tape::Channel::Right && channels > 1 ? 1 : 0;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const float* sample = &interleaved[frame * width];
    if (channel == tape::Channel::Mix) {
      float sum = 0.0f;
      for (std::size_t index = 0; index < width; ++index) sum += sample[index];
      mono[frame] = sum / static_cast<float>(width);
    } else {
      mono[frame] = sample[pick];
    }
  }
}

// The decoder's findings, handed on as they come.
class Findings {
 public:
  Findings(CaptureListener& listener, CaptureOutcome& outcome)
      : listener_(listener), outcome_(outcome) {}

  void Collect(tape::AudioDecoder& decoder) {
    for (tape::Record& record : decoder.TakeRecords()) {
      listener_.RecordRead(record);
      outcome_.records.push_back(std::move(record));
    }
    for (tape::Fault& fault : decoder.TakeFaults()) {
      listener_.FaultFound(fault);
      outcome_.faults.push_back(std::move(fault));
    }
  }

 private:
  CaptureListener& listener_;
  CaptureOutcome& outcome_;
};

// The level in steps of a tenth of a second, and how long it has been silent.
class LevelWatch {
 public:
  LevelWatch(CaptureListener& listener, int sampleRate)
      : listener_(listener),
        sampleRate_(sampleRate),
        window_(static_cast<std::uint64_t>(std::max(1, sampleRate / kLevelsPerSecond))) {}

  void Add(const std::vector<float>& mono) {
    for (const float sample : mono) {
      peak_ = std::max(peak_, static_cast<double>(std::fabs(sample)));
      if (++inWindow_ < window_) continue;
      frames_ += inWindow_;
      silentFrames_ = peak_ < kSilencePeak ? silentFrames_ + inWindow_ : 0;
      listener_.Level(std::min(peak_, 1.0), static_cast<double>(frames_) / sampleRate_);
      inWindow_ = 0;
      peak_ = 0.0;
    }
  }

  [[nodiscard]] double silentSeconds() const {
    return static_cast<double>(silentFrames_) / sampleRate_;
  }

 private:
  CaptureListener& listener_;
  int sampleRate_;
  std::uint64_t window_;
  std::uint64_t inWindow_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t silentFrames_ = 0;
  double peak_ = 0.0;
};

}  // namespace

CaptureOutcome Capture(const CaptureSettings& settings, CaptureListener& listener,
                       const std::atomic<bool>& stop) {
  const SoundSystem system;
  const SoundDevice device = system.Find(Direction::Input, settings.device);
  auto capture = std::make_unique<LiveCapture>(system, device, settings.sampleRate);
  const int channels = capture->channels();
  CaptureWav wav = CaptureWav::Create(settings.wavPath, settings.sampleRate, channels);

  CaptureOutcome outcome;
  tape::AudioDecoder decoder(settings.sampleRate, settings.originName);
  Findings findings(listener, outcome);
  LevelWatch level(listener, settings.sampleRate);
  const std::uint64_t limit =
      settings.seconds ? static_cast<std::uint64_t>(*settings.seconds * settings.sampleRate)
                       : UINT64_MAX;
  std::uint64_t captured = 0;
  std::vector<float> block;
  std::vector<float> mono;
  for (;;) {
    if (stop.load()) {
      outcome.end = CaptureEnd::Stopped;
      break;
    }
    try {
      capture->Read(block, kReadWait);
    } catch (const SoundFailure& failure) {
      outcome.end = CaptureEnd::DeviceFailed;
      outcome.failure = failure.what();
      break;
    }
    const std::size_t frames = static_cast<std::size_t>(
        std::min<std::uint64_t>(block.size() / static_cast<std::size_t>(channels), limit - captured));
    if (frames > 0) {
      if (captured == 0) listener.Started(device, channels);
      try {
        wav.Write(block.data(), frames);
      } catch (const IoFailure& failure) {
        outcome.end = CaptureEnd::WriteFailed;
        outcome.failure = settings.wavPath + ": " + failure.what();
        break;
      }
      MonoOf(block, frames, channels, settings.channel, mono);
      const double before = ThreadSeconds();
      decoder.Feed(mono);
      outcome.decodeSeconds += ThreadSeconds() - before;
      findings.Collect(decoder);
      level.Add(mono);
      captured += frames;
    }
    if (captured >= limit) {
      outcome.end = CaptureEnd::TimeUp;
      break;
    }
    if (settings.stopAfterSilence && !outcome.records.empty() &&
        level.silentSeconds() >= *settings.stopAfterSilence) {
      outcome.end = CaptureEnd::Silence;
      break;
    }
  }
  outcome.droppedFrames = capture->droppedFrames();
  capture.reset();  // the device is free before the last work is done
  decoder.Finish();
  findings.Collect(decoder);
  outcome.seconds = static_cast<double>(wav.frames()) / settings.sampleRate;
  if (outcome.droppedFrames > 0) {
    outcome.faults.push_back(
        {"capture", std::to_string(outcome.droppedFrames) +
                        " samples lost: the machine did not keep up with the sound"});
  }
  try {
    wav.Finish();
    outcome.saved = true;
  } catch (const IoFailure& failure) {
    outcome.saveFailure = failure.what();
  }
  return outcome;
}

}  // namespace vellmor::audio
