// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frame_store.h"
#include "lost_sound.h"

namespace vellmor::audio {

// Frames handed to a store on a thread of its own, so that the capture never
// waits for the disk: a disk that stalls (frozen, busy, a share on the
// network) holds up only this thread, and the decoder goes on hearing
// everything. Up to `backlogFrames` wait in memory; what comes while they
// are full is not kept but counted, and the store later gets as much
// silence in its place, so that the file's times stay the capture's.
class WriteBehind {
 public:
  WriteBehind(FrameStore& store, int channels, std::uint64_t backlogFrames);
  ~WriteBehind();  // waits for what is queued to be written
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Queues the frames, or (the backlog full) their silence, and returns a
  // stretch not saved once it has ended. With `mayWait` (a source that is
  // not real time, which loses nothing by waiting) it waits for room
  // instead. Throws IoFailure once the store has failed.
  std::optional<LostFrames> Keep(const std::int16_t* interleaved, std::uint64_t frames,
                                 bool mayWait);
  // Waits until everything queued is written; returns the stretch not
  // saved that was still going on. Throws IoFailure as Keep.
  std::optional<LostFrames> Drain();

  // Frames given to the store, silence included.
  [[nodiscard]] std::uint64_t written() const;

 private:
  struct Block {
    std::vector<std::int16_t> samples;  // empty: silence
    std::uint64_t frames;
  };

  void Work();
  void ThrowIfFailed() const;

  FrameStore& store_;
  std::size_t channels_;
  std::uint64_t backlogFrames_;
  std::uint64_t kept_ = 0;  // frames queued so far, silence included
  LostFrames notSaved_{LossKind::NotSaved, 0, 0};

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> queue_;
  std::uint64_t queuedFrames_ = 0;  // of sound, not silence: what takes memory
  std::uint64_t written_ = 0;
  bool writing_ = false;
  bool closing_ = false;
  std::optional<std::string> failure_;
  int failureErrno_ = 0;
  std::thread worker_;
};

}  // namespace vellmor::audio
