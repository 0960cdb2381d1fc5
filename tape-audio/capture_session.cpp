// SPDX-License-Identifier: MIT
#include "capture_session.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>

#include "audio_decoder.h"
#include "captured_samples.h"
#include "capture_wav.h"
#include "io_failure.h"
#include "live_stream.h"
#include "memory_image.h"
#include "write_behind.h"
#include "recording_time.h"
#include "sample_source.h"
#include "tape_assembly.h"

namespace vellmor::audio {
namespace {

// Records sound while decoding it, and tells a listener what is found as it goes. Capture opens
// the sound card, CaptureFrom adds the WAV file, and CaptureInto runs the loop that both rely on.
// Each block read is rounded to 16-bit samples, handed to the write-behind store, reduced to one
// channel, measured for its level and then collected for the decoder. Whatever ends the loop, the
// source is stopped, the decoder finished and the store drained, in that order, before the outcome
// is returned. CapturedTape later turns that outcome into a tape.
constexpr std::chrono::milliseconds kReadWait{50};
constexpr int kLevelsPerSecond = 10;
// The decoder is handed blocks of this many samples, as when it reads a
// sound file (what it reads does not depend on the cut, so the saved
// capture decodes to the very records reported live). A block lasts 0.37 s
// at 44,100 Hz, well inside the second a record may take to be reported.
constexpr std::size_t kDecodeBlock = 16384;

// Processor time of the calling thread alone, so time spent waiting or in other threads does not
// count as decoding.
double ThreadSeconds() {
  timespec now{};
  (void)::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The decoder's findings, handed on as they come.
class Findings {
 public:
  Findings(CaptureListener& listener, CaptureOutcome& outcome)
      : listener_(listener), outcome_(outcome) {}

  void Lost(const LostSound& lost) {
    listener_.SoundLost(lost);
    outcome_.losses.push_back(lost);
  }

  // The listener is told first, because the move into the outcome leaves the local record or fault
  // without its contents.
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
  // A window is 4410 samples at 44,100 Hz. The lower bound of 1 keeps it from being empty at rates
  // below 10.
  LevelWatch(CaptureListener& listener, int sampleRate)
      : listener_(listener),
        sampleRate_(sampleRate),
        window_(static_cast<std::uint64_t>(std::max(1, sampleRate / kLevelsPerSecond))) {}

  // Blocks need not match windows: the peak and count of an unfinished window carry over to the
  // next call.
  void Add(const std::vector<float>& mono) {
    for (const float sample : mono) {
      peak_ = std::max(peak_, static_cast<double>(std::fabs(sample)));
      if (++inWindow_ < window_) continue;
      frames_ += inWindow_;
      // Silence grows by whole windows and a single window at or above kSilencePeak sets it back
      // to zero. Twenty-five quiet windows in a row make 2.5 seconds.
      silentFrames_ = peak_ < kSilencePeak ? silentFrames_ + inWindow_ : 0;
      listener_.Level(std::min(peak_, 1.0), static_cast<double>(frames_) / sampleRate_);
      inWindow_ = 0;
      peak_ = 0.0;
    }
  }

  // The unfinished window is not included, so this can lag by up to a tenth of a second.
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

// The sound card as a capture's source.
class DeviceSource : public SoundSource {
 public:
  DeviceSource(const SoundSystem& system, const SoundDevice& device, int sampleRate)
      : capture_(system, device, sampleRate) {}
  [[nodiscard]] int channels() const override { return capture_.channels(); }
  void Read(std::vector<float>& interleaved, std::chrono::milliseconds wait) override {
    capture_.Read(interleaved, wait);
  }
  [[nodiscard]] std::size_t droppedFrames() const override { return capture_.droppedFrames(); }
  [[nodiscard]] std::size_t overflows() const override { return capture_.overflows(); }
  // Makes CaptureInto tell the writer not to wait for room, since the card keeps delivering
  // meanwhile.
  [[nodiscard]] bool live() const override { return true; }
  void TakeLosses(std::vector<LostFrames>& losses) override { capture_.TakeLosses(losses); }
  void Stop() override { capture_.Stop(); }

 private:
  LiveCapture capture_;
};

}  // namespace

CaptureOutcome Capture(const CaptureSettings& settings, CaptureListener& listener,
                       const std::atomic<bool>& stop) {
  // Declared before the source so that it is destroyed after it: the capture closes while the
  // sound system still exists.
  const SoundSystem system;
  const SoundDevice device = system.Find(Direction::Input, settings.device);
  DeviceSource source(system, device, settings.sampleRate);
  return CaptureFrom(source, device, settings, listener, stop);
}

CaptureOutcome CaptureFrom(SoundSource& source, const SoundDevice& device,
                           const CaptureSettings& settings, CaptureListener& listener,
                           const std::atomic<bool>& stop) {
  // Created before anything is read, so a path that can't be written throws here instead of
  // costing a recording.
  CaptureWav wav = CaptureWav::Create(settings.wavPath, settings.sampleRate, source.channels());
  CaptureOutcome outcome = CaptureInto(source, wav, device, settings, listener, stop);
  outcome.seconds = static_cast<double>(wav.frames()) / settings.sampleRate;
  // A failure to finish the file is noted in the outcome, not thrown; otherwise the records
  // already decoded would be lost with it.
  try {
    wav.Finish();
    outcome.saved = true;
  } catch (const IoFailure& failure) {
    outcome.saveFailure = failure.what();
  }
  return outcome;
}

CaptureOutcome CaptureInto(SoundSource& capture, FrameStore& store, const SoundDevice& device,
                           const CaptureSettings& settings, CaptureListener& listener,
                           const std::atomic<bool>& stop) {
  const int channels = capture.channels();
  CaptureOutcome outcome;
  tape::AudioDecoder decoder(settings.sampleRate, settings.originName);
  Findings findings(listener, outcome);
  LevelWatch level(listener, settings.sampleRate);
  // The bound is in frames: 60 seconds at 44,100 Hz let 2,646,000 of them wait.
  WriteBehind writer(store, channels,
                     static_cast<std::uint64_t>(settings.writeBehindSeconds * settings.sampleRate));
  // Without a time limit the largest value stands in, so the loop needs no special case; 2.5
  // seconds at 44,100 Hz give 110,250 frames.
  const std::uint64_t limit =
      settings.seconds ? static_cast<std::uint64_t>(*settings.seconds * settings.sampleRate)
                       : UINT64_MAX;
  std::uint64_t captured = 0;
  std::vector<float> block;
  std::vector<std::int16_t> stored;
  std::vector<float> heard;
  std::vector<float> mono;
  std::vector<float> pending;  // for the decoder, up to a block
  std::vector<LostFrames> losses;
  // Takes the first count samples off pending, which must hold that many, and passes on the
  // findings at once so that records are told while the capture runs.
  const auto decode = [&](std::size_t count) {
    const double before = ThreadSeconds();
    decoder.Feed(pending.data(), count);
    outcome.decodeSeconds += ThreadSeconds() - before;
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count));
    findings.Collect(decoder);
  };
  const auto lost = [&](const LostFrames& stretch) {
    findings.Lost(stretch.InSeconds(settings.sampleRate));
  };
  const auto takeLosses = [&] {
    losses.clear();
    capture.TakeLosses(losses);
    for (const LostFrames& stretch : losses) lost(stretch);
  };
  for (;;) {
    // Looked at once per turn. Read waits at most kReadWait for sound, so a quiet device does not
    // hold up a stop for long.
    if (stop.load() || capture.exhausted()) {
      outcome.end = CaptureEnd::Stopped;
      break;
    }
    try {
      capture.Read(block, kReadWait);
    } catch (const SoundFailure& failure) {
      // Only the loop ends here; what was read before the failure is still decoded and written
      // below.
      outcome.end = CaptureEnd::DeviceFailed;
      outcome.failure = failure.what();
      break;
    }
    takeLosses();
    // Cuts the last block to the limit: with 110,000 of 110,250 frames captured, a read of 1024
    // counts as 250. As captured never passes the limit, the subtraction can't wrap around.
    const std::size_t frames = static_cast<std::size_t>(
        std::min<std::uint64_t>(block.size() / static_cast<std::size_t>(channels), limit - captured));
    if (frames > 0) {
      if (captured == 0) listener.Started(device, channels);
      // The decoder gets heard, the rounded samples, rather than the raw block, so that it works
      // on the same sound the file holds.
      tape::QuantizeAsWav(block.data(), frames * static_cast<std::size_t>(channels), stored, heard);
      try {
        // A source that isn't live may be kept waiting for the disk. A stretch that could not be
        // kept comes back and is reported as lost, yet is still decoded below.
        if (const auto notSaved = writer.Keep(stored.data(), frames, !capture.live())) {
          lost(*notSaved);
        }
      } catch (const IoFailure& failure) {
        outcome.end = CaptureEnd::WriteFailed;
        outcome.failure = settings.wavPath + ": " + failure.what();
        break;
      }
      tape::PickChannel(heard.data(), frames, channels, settings.channel, mono);
      level.Add(mono);
      pending.insert(pending.end(), mono.begin(), mono.end());
      while (pending.size() >= kDecodeBlock) decode(kDecodeBlock);
      captured += frames;
    }
    // Checked before silence, so a capture that meets both limits in one turn ends as TimeUp.
    if (captured >= limit) {
      outcome.end = CaptureEnd::TimeUp;
      break;
    }
    // Quiet before the first record does not count, which leaves the user time to start the deck.
    if (settings.stopAfterSilence && !outcome.records.empty() &&
        level.silentSeconds() >= *settings.stopAfterSilence) {
      outcome.end = CaptureEnd::Silence;
      break;
    }
  }
  // The source has to stop before losses are taken once more, as only then does it give the rest.
  capture.Stop();
  takeLosses();
  outcome.droppedFrames = capture.droppedFrames();
  outcome.overflows = capture.overflows();
  // Less than a full block may remain; it must be fed before Finish, after which a record torn off
  // at the end is collected.
  if (!pending.empty()) decode(pending.size());
  decoder.Finish();
  findings.Collect(decoder);
  try {
    if (const auto notSaved = writer.Drain()) lost(*notSaved);
  } catch (const IoFailure& failure) {
    // If writing already failed in the loop, that first message is kept. Any other ending gives
    // way to the write failure.
    if (outcome.end != CaptureEnd::WriteFailed) {
      outcome.end = CaptureEnd::WriteFailed;
      outcome.failure = settings.wavPath + ": " + failure.what();
    }
  }
  // Counts frames written, not frames read, so sound that never reached the store does not
  // lengthen the capture.
  outcome.seconds = static_cast<double>(writer.written()) / settings.sampleRate;
  // Told as each became known; kept in the capture's own order.
  std::stable_sort(outcome.losses.begin(), outcome.losses.end(),
                   [](const LostSound& one, const LostSound& other) { return one.at < other.at; });
  return outcome;
}

// Copies the records and faults, so the outcome stays usable. The losses go in separately for
// TapeOfCapture to work in.
tape::Tape CapturedTape(const CaptureOutcome& outcome, const CaptureSettings& settings,
                        const tape::TapeReadOptions& options) {
  tape::RecordingReading decoded;
  decoded.records = outcome.records;
  decoded.faults = outcome.faults;
  decoded.channel = settings.channel;
  decoded.file = settings.wavPath;
  decoded.seconds = outcome.seconds;
  return TapeOfCapture(std::move(decoded), outcome.losses, options);
}

}  // namespace vellmor::audio
