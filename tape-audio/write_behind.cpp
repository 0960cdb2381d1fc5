// SPDX-License-Identifier: MIT
#include "write_behind.h"

#include <algorithm>
#include <utility>

#include "io_failure.h"

namespace vellmor::audio {
namespace {

// Silence is written in pieces of this many frames, so it takes no memory
// however long it lasts.
constexpr std::uint64_t kSilencePiece = 4096;

}  // namespace

// The worker thread starts in the last initializer, and worker_ is also declared last, so the
// mutex, queue and flags that Work uses exist before it runs.
WriteBehind::WriteBehind(FrameStore& store, int channels, std::uint64_t backlogFrames)
    : store_(store),
      channels_(static_cast<std::size_t>(channels)),
      backlogFrames_(backlogFrames),
      worker_([this] { Work(); }) {}

// Work returns only once the queue is empty or the store has failed, so the join lasts until the
// queued blocks are written.
WriteBehind::~WriteBehind() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void WriteBehind::ThrowIfFailed() const {
  if (failure_) throw IoFailure(*failure_, failureErrno_);
}

std::optional<LostFrames> WriteBehind::Keep(const std::int16_t* interleaved, std::uint64_t frames,
                                            bool mayWait) {
  std::unique_lock<std::mutex> lock(mutex_);
  ThrowIfFailed();
  if (mayWait) {
    changed_.wait(lock, [&] { return failure_ || queuedFrames_ + frames <= backlogFrames_; });
    ThrowIfFailed();
  }
  std::optional<LostFrames> ended;
  // With a backlog of 1000 and 900 frames queued, a block of 200 is refused whole, while one of
  // 100 still fits.
  if (queuedFrames_ + frames <= backlogFrames_) {
    queue_.push_back({std::vector<std::int16_t>(interleaved, interleaved + frames * channels_), frames});
    queuedFrames_ += frames;
    if (notSaved_.frames > 0) ended = std::exchange(notSaved_, {LossKind::NotSaved, 0, 0});
  } else {
    // kept_ counts silence too, so it is the position in the capture. Two refused blocks of 200
    // from 5000 on become one stretch, at 5000 with 400 frames, returned by the next Keep that
    // fits.
    if (notSaved_.frames == 0) notSaved_.at = kept_;
    notSaved_.frames += frames;
    // Adjoining silence grows the last entry, so a long stall does not lengthen the queue block by
    // block.
    if (!queue_.empty() && queue_.back().samples.empty()) {
      queue_.back().frames += frames;
    } else {
      queue_.push_back({{}, frames});
    }
  }
  kept_ += frames;
  lock.unlock();
  changed_.notify_all();
  return ended;
}

std::optional<LostFrames> WriteBehind::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  // An empty queue is not enough: the worker takes a block out before writing it, and writing_
  // covers that one.
  changed_.wait(lock, [&] { return failure_ || (queue_.empty() && !writing_); });
  ThrowIfFailed();
  if (notSaved_.frames == 0) return std::nullopt;
  return std::exchange(notSaved_, {LossKind::NotSaved, 0, 0});
}

std::uint64_t WriteBehind::written() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}

void WriteBehind::Work() {
  std::vector<std::int16_t> silence(kSilencePiece * channels_, 0);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
    if (queue_.empty() || failure_) {
      if (closing_) return;
      queue_.clear();
      continue;
    }
    Block block = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    // Unlocked during the write, so that Keep can go on queueing while the store stalls.
    lock.unlock();
    std::uint64_t done = 0;
    std::optional<IoFailure> failed;
    try {
      if (!block.samples.empty()) {
        store_.Write(block.samples.data(), block.frames);
        done = block.frames;
      } else {
        while (done < block.frames) {
          // 10000 frames of silence go out as 4096, 4096 and 1808.
          const std::uint64_t piece = std::min(kSilencePiece, block.frames - done);
          store_.Write(silence.data(), piece);
          done += piece;
        }
      }
    } catch (const IoFailure& failure) {
      failed = failure;
    }
    lock.lock();
    writing_ = false;
    written_ += done;
    // Subtracted only now, so a block being written still counts against the backlog; silence was
    // never added.
    if (!block.samples.empty()) queuedFrames_ -= block.frames;
    if (failed) {
      // Kept for ThrowIfFailed, which raises it on the thread calling Keep or Drain.
      failure_ = failed->what();
      failureErrno_ = failed->errorNumber();
      queue_.clear();
      queuedFrames_ = 0;
    }
    changed_.notify_all();
  }
}

}  // namespace vellmor::audio
