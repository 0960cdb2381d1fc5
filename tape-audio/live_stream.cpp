// SPDX-License-Identifier: MIT
#include "live_stream.h"

#include <portaudio.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

namespace vellmor::audio {
namespace {

// The reader only decodes (the disk is written behind it), so the ring
// need not wait for a disk; it must take the burst a sound server hands
// over after the program was stopped (Ctrl-Z): PulseAudio keeps some twenty
// seconds for a client that does not read. 10 MB at 44,100 Hz in stereo.
constexpr double kCaptureRingSeconds = 30.0;
// Playback keeps two seconds queued (filled before the stream starts), so
// that a busy machine never starves the callback: a gap in the tones would
// cost the KIM-1 the record. Ctrl-C still silences it at once, as Abort
// drops the queue.
constexpr double kPlaybackRingSeconds = 2.0;
constexpr std::chrono::milliseconds kPoll{5};
// A wait between two looks at the ring longer than this means the reader
// did not run (the program stopped, the machine starved it): that time is
// not the device's silence.
constexpr std::chrono::milliseconds kLongestLook{250};
double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What the device buffers beyond our rings: enough that a busy machine,
// late to run the sound thread, costs no sound (a gap in the tones costs a
// record). Playback's latency matters to nobody; capture's adds to how late
// a record is reported, well inside the second it may take.
constexpr double kInputLatencySeconds = 0.2;
constexpr double kOutputLatencySeconds = 0.5;

PaStream* AsStream(void* stream) { return static_cast<PaStream*>(stream); }

std::string RateText(int rate) { return std::to_string(rate) + " Hz"; }

PaStream* OpenStream(const SoundDevice& device, Direction direction, int channels, int rate,
                     PaStreamCallback* callback, void* self) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device.index);
  if (info == nullptr) throw SoundFailure("the sound device '" + device.name + "' is gone");
  PaStreamParameters parameters{};
  parameters.device = device.index;
  parameters.channelCount = channels;
  parameters.sampleFormat = paFloat32;
  parameters.suggestedLatency =
      direction == Direction::Input
          ? std::max(info->defaultHighInputLatency, kInputLatencySeconds)
          : std::max(info->defaultHighOutputLatency, kOutputLatencySeconds);
  const PaStreamParameters* input = direction == Direction::Input ? &parameters : nullptr;
  const PaStreamParameters* output = direction == Direction::Output ? &parameters : nullptr;
  const PaError supported = Pa_IsFormatSupported(input, output, rate);
  if (supported == paInvalidSampleRate) {
    throw SoundFailure("the sound device '" + device.name + "' refuses " + RateText(rate));
  }
  PaStream* stream = nullptr;
  PaError error = Pa_OpenStream(&stream, input, output, rate, paFramesPerBufferUnspecified,
                                paNoFlag, callback, self);
  if (error == paInvalidSampleRate) {
    throw SoundFailure("the sound device '" + device.name + "' refuses " + RateText(rate));
  }
  if (error != paNoError) {
    throw SoundFailure("cannot open the sound device '" + device.name +
                       "': " + SoundErrorText(error));
  }
  return stream;
}

}  // namespace

LiveCapture::LiveCapture(const SoundSystem& /*system*/, const SoundDevice& device, int sampleRate)
    : channels_(std::clamp(device.inputChannels, 1, 2)),
      sampleRate_(sampleRate),
      clock_(sampleRate),
      ring_(static_cast<std::size_t>(kCaptureRingSeconds * sampleRate) *
            static_cast<std::size_t>(std::clamp(device.inputChannels, 1, 2))),
      silence_(kDeviceSilentLimit, kLongestLook) {
  PaStream* stream =
      OpenStream(device, Direction::Input, channels_, sampleRate, &LiveCapture::Callback, this);
  stream_ = stream;
  (void)Pa_SetStreamFinishedCallback(stream, &LiveCapture::Finished);
  const PaError error = Pa_StartStream(stream);
  if (error != paNoError) {
    (void)Pa_CloseStream(stream);
    stream_ = nullptr;
    throw SoundFailure("cannot start the sound device '" + device.name +
                       "': " + SoundErrorText(error));
  }
}

LiveCapture::~LiveCapture() {
  if (stream_ == nullptr) return;
  (void)Pa_AbortStream(AsStream(stream_));
  (void)Pa_CloseStream(AsStream(stream_));
}

int LiveCapture::Callback(const void* input, void* /*output*/, unsigned long frames,
                          const PaStreamCallbackTimeInfo* /*time*/, unsigned long flags,
                          void* self) {
  auto& capture = *static_cast<LiveCapture*>(self);
  const bool overflow = (flags & paInputOverflow) != 0;
  if (overflow) capture.overflows_.fetch_add(1, std::memory_order_relaxed);
  if (const auto lost = capture.clock_.Block(WallSeconds(), frames, overflow, capture.handedOn_)) {
    capture.losses_.Push(*lost);
  }
  if (input == nullptr) return paContinue;
  if (capture.ring_.Push(static_cast<const float*>(input),
                         frames * static_cast<unsigned long>(capture.channels_))) {
    if (capture.dropping_.frames > 0) {
      capture.losses_.Push(capture.dropping_);
      capture.dropping_.frames = 0;
    }
    capture.handedOn_ += frames;
  } else {
    if (capture.dropping_.frames == 0) capture.dropping_.at = capture.handedOn_;
    capture.dropping_.frames += frames;
  }
  return paContinue;
}

void LiveCapture::Finished(void* self) {
  static_cast<LiveCapture*>(self)->finished_.store(true, std::memory_order_release);
}

void LiveCapture::Read(std::vector<float>& interleaved, std::chrono::milliseconds wait) {
  const auto start = std::chrono::steady_clock::now();
  silence_.Resume(start);
  const auto channels = static_cast<std::size_t>(channels_);
  for (;;) {
    const std::size_t waiting = ring_.waiting() / channels * channels;
    if (waiting > 0) {
      interleaved.resize(waiting);
      interleaved.resize(ring_.Pop(interleaved.data(), waiting));
      silence_.Moved(std::chrono::steady_clock::now());
      return;
    }
    interleaved.clear();
    const auto now = std::chrono::steady_clock::now();
    if (silence_.TooLong(now) || finished_.load(std::memory_order_acquire) ||
        Pa_IsStreamActive(AsStream(stream_)) != 1) {
      throw SoundFailure("the sound device stopped delivering sound");
    }
    if (now - start >= wait) return;
    std::this_thread::sleep_for(kPoll);
  }
}

void LiveCapture::TakeLosses(std::vector<LostFrames>& losses) {
  LostFrames lost;
  while (losses_.Pop(lost)) losses.push_back(lost);
  if (!stopped_) return;
  if (dropping_.frames > 0) losses.push_back(std::exchange(dropping_, {}));
  if (losses_.unlogged() > 0) {
    losses.push_back({LossKind::NotTaken, handedOn_, losses_.unlogged()});
  }
}

void LiveCapture::Stop() {
  if (stopped_) return;
  // Once stopped, the callback runs no more: its counts are ours to read.
  (void)Pa_AbortStream(AsStream(stream_));
  stopped_ = true;
}

LivePlayback::LivePlayback(const SoundSystem& /*system*/, const SoundDevice& device,
                           int sampleRate)
    : channels_(std::clamp(device.outputChannels, 1, 2)),
      ring_(static_cast<std::size_t>(kPlaybackRingSeconds * sampleRate)) {
  stream_ =
      OpenStream(device, Direction::Output, channels_, sampleRate, &LivePlayback::Callback, this);
}

LivePlayback::~LivePlayback() {
  if (stream_ == nullptr) return;
  (void)Pa_AbortStream(AsStream(stream_));
  (void)Pa_CloseStream(AsStream(stream_));
}

int LivePlayback::Callback(const void* /*input*/, void* output, unsigned long frames,
                           const PaStreamCallbackTimeInfo* /*time*/, unsigned long /*flags*/,
                           void* self) {
  auto& playback = *static_cast<LivePlayback*>(self);
  auto* out = static_cast<float*>(output);
  // Mono in, spread over the channels in place: the samples are popped into
  // the front of the buffer and moved out from the back.
  const std::size_t taken = playback.ring_.Pop(out, frames);
  std::fill(out + taken, out + frames, 0.0f);
  const auto channels = static_cast<std::size_t>(playback.channels_);
  if (channels > 1) {
    for (std::size_t frame = frames; frame-- > 0;) {
      for (std::size_t channel = 0; channel < channels; ++channel) {
        out[frame * channels + channel] = out[frame];
      }
    }
  }
  playback.played_.fetch_add(taken, std::memory_order_relaxed);
  return paContinue;
}

void LivePlayback::Start() {
  if (started_) return;
  const PaError error = Pa_StartStream(AsStream(stream_));
  if (error != paNoError) {
    throw SoundFailure("cannot start the sound device: " + SoundErrorText(error));
  }
  started_ = true;
}

void LivePlayback::AwaitProgress(std::uint64_t& lastPlayed, DeviceSilence& silence) {
  const auto now = std::chrono::steady_clock::now();
  const std::uint64_t played = framesPlayed();
  if (played != lastPlayed) {
    lastPlayed = played;
    silence.Moved(now);
  } else if (silence.TooLong(now) || Pa_IsStreamActive(AsStream(stream_)) != 1) {
    throw SoundFailure("the sound device stopped taking sound");
  }
  std::this_thread::sleep_for(kPoll);
}

bool LivePlayback::Write(const float* samples, std::size_t count, const KeepGoing& keepGoing) {
  std::uint64_t lastPlayed = framesPlayed();
  DeviceSilence silence(kDeviceSilentLimit, kLongestLook);
  silence.Resume(std::chrono::steady_clock::now());
  while (count > 0) {
    if (!keepGoing()) return false;
    const std::size_t part = std::min(count, ring_.room());
    if (part > 0 && ring_.Push(samples, part)) {
      samples += part;
      count -= part;
      written_ += part;
      silence.Moved(std::chrono::steady_clock::now());
      continue;
    }
    // A full queue: the stream must run to empty it.
    Start();
    AwaitProgress(lastPlayed, silence);
  }
  return true;
}

bool LivePlayback::Drain(const KeepGoing& keepGoing) {
  Start();
  std::uint64_t lastPlayed = framesPlayed();
  DeviceSilence silence(kDeviceSilentLimit, kLongestLook);
  silence.Resume(std::chrono::steady_clock::now());
  while (framesPlayed() < written_) {
    if (!keepGoing()) return false;
    AwaitProgress(lastPlayed, silence);
  }
  // What the callback took may still sit in the device's buffers.
  const PaError error = Pa_StopStream(AsStream(stream_));
  if (error != paNoError) {
    throw SoundFailure("the sound device stopped taking sound: " + SoundErrorText(error));
  }
  return true;
}

void LivePlayback::Abort() {
  if (stream_ != nullptr) (void)Pa_AbortStream(AsStream(stream_));
}

}  // namespace vellmor::audio
