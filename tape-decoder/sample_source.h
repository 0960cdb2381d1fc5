// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "record.h"

namespace vellmor::tape {

// The lowest sample rate a recording is read at.
inline constexpr int kLowestSampleRate = 11025;

// The sound of a recording, wherever it comes from (a sound file, samples a
// browser decoded), as the decoder reads it: one channel or their mix, in
// blocks, from the start as often as needed. A source fed in pieces may
// have nothing to give yet: it then says it is waiting.
class SampleSource {
 public:
  virtual ~SampleSource() = default;

  [[nodiscard]] virtual int sampleRate() const noexcept = 0;
  [[nodiscard]] virtual int channels() const noexcept = 0;
  // As the source's header says; a damaged file may hold fewer.
  [[nodiscard]] virtual std::int64_t frames() const noexcept = 0;

  // Up to maxFrames mono samples of the channel (the mean of all channels
  // for Mix); an empty block at the end, or while waiting().
  virtual void Read(Channel channel, std::size_t maxFrames, std::vector<float>& block) = 0;
  // Back to the first sample, to read another channel.
  virtual void Rewind() = 0;
  // True once the end came before the header's frame count.
  [[nodiscard]] virtual bool endedEarly() const noexcept = 0;
  // True while Read() has nothing only because more samples are still to
  // come: not the end.
  [[nodiscard]] virtual bool waiting() const noexcept { return false; }

 protected:
  SampleSource() = default;
  SampleSource(const SampleSource&) = default;
  SampleSource& operator=(const SampleSource&) = default;
};

// Throws IoFailure with the reason a recording of this shape is refused
// (no channels, a rate too low to tell the tones apart, no sound at all).
void CheckRecordingShape(int sampleRate, int channels, std::int64_t frames);

// The mono samples of `channel` in `frames` interleaved frames of `width`
// channels, as SampleSource::Read gives them.
void PickChannel(const float* interleaved, std::size_t frames, int width, Channel channel,
                 std::vector<float>& block);

// A recording held in memory as interleaved samples (what a browser's
// decodeAudioData gives, or a test makes).
class InterleavedSamples final : public SampleSource {
 public:
  // Throws IoFailure as CheckRecordingShape() does; a last incomplete frame
  // is left out.
  InterleavedSamples(std::vector<float> interleaved, int sampleRate, int channels);

  [[nodiscard]] int sampleRate() const noexcept override { return sampleRate_; }
  [[nodiscard]] int channels() const noexcept override { return channels_; }
  [[nodiscard]] std::int64_t frames() const noexcept override;

  void Read(Channel channel, std::size_t maxFrames, std::vector<float>& block) override;
  void Rewind() override { nextFrame_ = 0; }
  // All of it is here: it never ends early.
  [[nodiscard]] bool endedEarly() const noexcept override { return false; }

 private:
  std::vector<float> interleaved_;
  int sampleRate_;
  int channels_;
  std::size_t nextFrame_ = 0;
};

}  // namespace vellmor::tape
