// SPDX-License-Identifier: MIT
// A capture whose disk stalls (a frozen file system, a busy share): the
// decoder goes on hearing every record while the disk takes nothing, what
// waits in memory is written once the disk is back, and the sound that did
// not fit is a stretch "not saved" with its time and length, kept in the
// file as silence so that its times stay the capture's.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "audio_encoder.h"
#include "capture_session.h"
#include "cassette_format.h"
#include "lost_sound.h"
#include "frame_store.h"

namespace vellmor::audio {
namespace {

using namespace std::chrono_literals;

constexpr int kRate = 44100;
constexpr std::size_t kBlockFrames = 4096;  // about what a sound card hands over
constexpr std::size_t kRecords = 6;
// A disk frozen this long has surely held up a capture that waits for it.
constexpr auto kFreezeBound = 20s;

// Six records of a tape played in real time: the capture may not wait.
class LiveDeck : public SoundSource {
 public:
  LiveDeck() {
    tape::EncoderSettings settings;
    settings.speed = tape::TapeSpeed::Hypertape6;
    settings.silenceSeconds = 0.5;
    for (std::size_t index = 0; index < kRecords; ++index) {
      tape::Record record;
      record.id = static_cast<std::uint8_t>(index + 1);
      record.address = 0x0200;
      for (int byte = 0; byte < 48; ++byte) {
        record.data.push_back(static_cast<std::uint8_t>(byte * 7 + static_cast<int>(index)));
      }
      record.checksum = tape::CassetteChecksum(record.address, record.data);
      const std::vector<float> sound = tape::EncodeRecording(record, settings);
      sound_.insert(sound_.end(), sound.begin(), sound.end());
    }
  }

  [[nodiscard]] int channels() const override { return 1; }
  void Read(std::vector<float>& interleaved, std::chrono::milliseconds) override {
    const std::size_t frames = std::min(kBlockFrames, sound_.size() - fed_);
    interleaved.assign(sound_.begin() + static_cast<std::ptrdiff_t>(fed_),
                       sound_.begin() + static_cast<std::ptrdiff_t>(fed_ + frames));
    fed_ += frames;
  }
  [[nodiscard]] std::size_t droppedFrames() const override { return 0; }
  [[nodiscard]] bool exhausted() const override { return fed_ >= sound_.size(); }
  [[nodiscard]] bool live() const override { return true; }
  [[nodiscard]] std::size_t frames() const { return sound_.size(); }

 private:
  std::vector<float> sound_;
  std::size_t fed_ = 0;
};

// A disk that takes nothing while frozen (at most kFreezeBound), and keeps
// what it is given once thawed.
class FrozenDisk : public FrameStore {
 public:
  void Write(const std::int16_t* interleaved, std::size_t frames) override {
    std::unique_lock<std::mutex> lock(mutex_);
    (void)thawed_.wait_for(lock, kFreezeBound, [&] { return !frozen_; });
    frozen_ = false;
    samples_.insert(samples_.end(), interleaved, interleaved + frames);
  }
  void Thaw() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      frozen_ = false;
    }
    thawed_.notify_all();
  }
  [[nodiscard]] bool frozen() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return frozen_;
  }
  [[nodiscard]] const std::vector<std::int16_t>& samples() const { return samples_; }

 private:
  std::mutex mutex_;
  std::condition_variable thawed_;
  bool frozen_ = true;
  std::vector<std::int16_t> samples_;
};

// Thaws the disk once the last record has been read, noting what was read
// while it was still frozen.
class Listener : public CaptureListener {
 public:
  explicit Listener(FrozenDisk& disk) : disk_(disk) {}
  void RecordRead(const tape::Record& record) override {
    if (record.checksumGood && disk_.frozen()) ++goodWhileFrozen_;
    if (++records_ == kRecords) disk_.Thaw();
  }
  void SoundLost(const LostSound& lost) override { lost_.push_back(lost); }

  std::size_t records_ = 0;
  std::size_t goodWhileFrozen_ = 0;
  std::vector<LostSound> lost_;

 private:
  FrozenDisk& disk_;
};

TEST(StalledDisk, EveryRecordIsReadWhileTheDiskIsFrozenAndWhatItMissedIsAFault) {
  LiveDeck deck;
  FrozenDisk disk;
  Listener listener(disk);
  CaptureSettings settings;
  settings.writeBehindSeconds = 1.0;
  const std::atomic<bool> stop{false};
  const CaptureOutcome outcome = CaptureInto(deck, disk, {}, settings, listener, stop);

  EXPECT_EQ(listener.goodWhileFrozen_, kRecords) << "the decoder waited for the disk";
  ASSERT_EQ(outcome.records.size(), kRecords);
  // One second waits for the disk, in whole blocks; after it, the sound is
  // heard but not saved until the disk is back.
  const std::size_t keptBlocks = static_cast<std::size_t>(kRate) / kBlockFrames;
  ASSERT_EQ(listener.lost_.size(), 1u);
  const LostSound& lost = listener.lost_[0];
  EXPECT_EQ(lost.kind, LossKind::NotSaved);
  EXPECT_DOUBLE_EQ(lost.at, static_cast<double>(keptBlocks * kBlockFrames) / kRate);
  EXPECT_GT(lost.seconds, 1.0);
  EXPECT_EQ(outcome.losses.size(), 1u);

  // Everything is there in length; the stretch not saved is silence, and
  // the sound on either side of it is the sound heard.
  ASSERT_EQ(disk.samples().size(), deck.frames());
  EXPECT_DOUBLE_EQ(outcome.seconds, static_cast<double>(deck.frames()) / kRate);
  const auto from = static_cast<std::size_t>(std::lround(lost.at * kRate));
  const auto to = from + static_cast<std::size_t>(std::lround(lost.seconds * kRate));
  ASSERT_LE(to, disk.samples().size());
  EXPECT_TRUE(std::all_of(disk.samples().begin() + static_cast<std::ptrdiff_t>(from),
                          disk.samples().begin() + static_cast<std::ptrdiff_t>(to),
                          [](std::int16_t sample) { return sample == 0; }));
  EXPECT_TRUE(std::any_of(disk.samples().begin(), disk.samples().begin() + static_cast<std::ptrdiff_t>(from),
                          [](std::int16_t sample) { return sample != 0; }));
}

}  // namespace
}  // namespace vellmor::audio
