// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "device_clock.h"
#include "device_silence.h"
#include "loss_log.h"
#include "lost_sound.h"
#include "sample_ring.h"
#include "sound_system.h"

// PortAudio's, kept out of this header.
struct PaStreamCallbackTimeInfo;

namespace vellmor::audio {

// How long a running stream may go without moving a sample before the
// device counts as gone: far above any device's latency (a PulseAudio null
// sink's monitor may take two seconds to deliver its first block), short
// enough that nobody waits in vain. Only time spent waiting for the device
// counts: while the program itself was stopped (Ctrl-Z) the device was not
// silent, it was not listened to.
inline constexpr std::chrono::milliseconds kDeviceSilentLimit{5000};

// Sound coming in from a device, running from construction on. The sound
// system's callback only copies into a ring; Read takes it out on the
// caller's thread.
class LiveCapture {
 public:
  // One or two channels, as the device has. Throws SoundFailure (a rate the
  // device refuses, a device that cannot be opened).
  LiveCapture(const SoundSystem& system, const SoundDevice& device, int sampleRate);
  ~LiveCapture();
  LiveCapture(const LiveCapture&) = delete;
  LiveCapture& operator=(const LiveCapture&) = delete;

  [[nodiscard]] int channels() const noexcept { return channels_; }
  [[nodiscard]] int sampleRate() const noexcept { return sampleRate_; }

  // Interleaved frames that have come in, waiting up to `wait` for the
  // first ones (none when none came). Throws SoundFailure once the device
  // has stopped delivering: gone, or its server with it.
  void Read(std::vector<float>& interleaved, std::chrono::milliseconds wait);
  // The stretches lost so far, each once, counted in frames of what Read
  // has handed out (a stretch still going on comes once it has ended).
  void TakeLosses(std::vector<LostFrames>& losses);
  // Stops the sound; after it TakeLosses gives the rest, a stretch that
  // was still going on included.
  void Stop();
  // Frames lost because the reader fell behind.
  [[nodiscard]] std::size_t droppedFrames() const noexcept {
    return ring_.dropped() / static_cast<std::size_t>(channels_);
  }
  // Times the device lost sound before the callback could take it.
  [[nodiscard]] std::size_t overflows() const noexcept {
    return overflows_.load(std::memory_order_relaxed);
  }

 private:
  static int Callback(const void* input, void* output, unsigned long frames,
                      const ::PaStreamCallbackTimeInfo* time, unsigned long flags,
                      void* self);
  static void Finished(void* self);

  void* stream_ = nullptr;
  int channels_ = 1;
  int sampleRate_ = 0;
  DeviceClock clock_;  // the callback's own
  SampleRing ring_;
  LossLog losses_;
  std::atomic<bool> finished_{false};
  std::atomic<std::size_t> overflows_{0};
  // The callback's own: frames handed on so far, a stretch the full ring is
  // dropping.
  std::uint64_t handedOn_ = 0;
  LostFrames dropping_{LossKind::NotTaken, 0, 0};
  bool stopped_ = false;
  // The reader's own: how long the device has been silent while waited for.
  DeviceSilence silence_;
};

// Sound going out to a device: mono samples written in, played on every
// channel the device has.
class LivePlayback {
 public:
  // Throws SoundFailure.
  LivePlayback(const SoundSystem& system, const SoundDevice& device, int sampleRate);
  ~LivePlayback();
  LivePlayback(const LivePlayback&) = delete;
  LivePlayback& operator=(const LivePlayback&) = delete;

  // Asked every few milliseconds while waiting (to show progress); false
  // stops the waiting.
  using KeepGoing = std::function<bool()>;

  // Queues the samples, waiting while the queue is full. Returns false as
  // soon as `keepGoing` does. Throws SoundFailure when the device stops
  // taking sound.
  bool Write(const float* samples, std::size_t count, const KeepGoing& keepGoing);
  // Waits until everything written has been played; false when stopped.
  bool Drain(const KeepGoing& keepGoing);
  // Stops the sound at once, dropping what is queued.
  void Abort();

  [[nodiscard]] std::uint64_t framesPlayed() const noexcept {
    return played_.load(std::memory_order_relaxed);
  }

 private:
  static int Callback(const void* input, void* output, unsigned long frames,
                      const ::PaStreamCallbackTimeInfo* time, unsigned long flags,
                      void* self);
  // Waits a little for the queue to move; throws when it has not moved for
  // long while waited for (time the program was stopped is not counted).
  void AwaitProgress(std::uint64_t& lastPlayed, DeviceSilence& silence);
  void Start();

  void* stream_ = nullptr;
  int channels_ = 1;
  SampleRing ring_;
  bool started_ = false;
  std::atomic<std::uint64_t> played_{0};
  std::uint64_t written_ = 0;
};

}  // namespace vellmor::audio
