// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstddef>
#include <vector>

#include "half_cycle_detector.h"

namespace vellmor::tape {

enum class Tone : std::uint8_t { High, Low, Gap };

// A stretch of one tone: a half-cycle with its verdict.
struct ToneSpan {
  double start = 0.0;
  double end = 0.0;
  Tone tone = Tone::Gap;
  float level = 0.0f;  // as the half-cycle's
};

// One bit read from the tape.
struct TapeBit {
  bool one = false;
  float confidence = 0.0f;  // 0 (a guess) to 1 (the thirds exactly as written)
  double start = 0.0;
  double end = 0.0;
};

// The most recent items (spans, changes of tone), oldest first: a queue that
// is cheap to index, which the clock does for every bit.
template <typename Item>
class RecentItems {
 public:
  void push_back(const Item& item) { items_.push_back(item); }
  Item& emplace_back() { return items_.emplace_back(); }
  void pop_front(std::size_t count = 1) {
    // Dropped items are removed in batches, so each is moved at most once.
    first_ += count;
    if (first_ >= 256 && 2 * first_ >= items_.size()) {
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(first_));
      first_ = 0;
    }
  }
  void clear() {
    items_.clear();
    first_ = 0;
  }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  [[nodiscard]] std::size_t size() const noexcept { return items_.size() - first_; }
  [[nodiscard]] const Item& operator[](std::size_t i) const { return items_[first_ + i]; }
  [[nodiscard]] const Item& front() const { return items_[first_]; }
  [[nodiscard]] const Item& back() const { return items_.back(); }
  [[nodiscard]] auto begin() const { return items_.begin() + static_cast<std::ptrdiff_t>(first_); }
  [[nodiscard]] auto end() const { return items_.end(); }

 private:
  std::vector<Item> items_;
  std::size_t first_ = 0;
};
using SpanWindow = RecentItems<ToneSpan>;

// Tells the high tone's half-cycles from the low tone's by their length.
// Both lengths are learnt from the tape as it plays (two running cluster
// centres), so the tones may be off pitch and drift.
class ToneClassifier {
 public:
  ToneClassifier();
  // Inline (as the clock's PushSmoothed and KeepSpan): defined beside the
  // clock, which calls it for every half-cycle.
  [[nodiscard]] inline Tone Classify(double duration);
  // The typical half-cycle of a tone, as learnt so far.
  [[nodiscard]] double Typical(Tone tone) const noexcept { return tone == Tone::High ? high_ : low_; }

 private:
  double high_;  // typical half-cycle lengths, in seconds
  double low_;
  int sameRun_ = 0;  // plausible half-cycles in a row put with the same tone
  bool lastHigh_ = false;
};

// Cuts the tones into bits. Searching, a bit runs from one change from low to
// high tone to the next. Locked to a record's bit period (learnt from its
// SYNs), it expects each change one period after the last and follows the
// tape's speed, so a missing or extra change costs at most one bit's
// confidence, not the character framing.
class BitClock {
 public:
  // Appends the bits that this half-cycle completes.
  void Push(const HalfCycle& halfCycle, std::vector<TapeBit>& bits);
  // The sound has ended: the bits still pending.
  void Finish(std::vector<TapeBit>& bits);

  void Lock(double bitStart, double period);
  void Unlock();
  // The pitch of a tone as this tape plays it, in Hz.
  [[nodiscard]] double ToneHz(Tone tone) const noexcept { return 0.5 / classifier_.Typical(tone); }
  [[nodiscard]] bool locked() const noexcept { return locked_; }

  // The signal-to-noise ratio within the tones' band since the lock, in dB,
  // from how much the half-cycles inside a run of one tone wander from
  // their typical length: noise of power N on a tone of power S moves each
  // zero crossing by a spread of 1 / (2 pi f sqrt(2 S / N)). 0 when unknown.
  [[nodiscard]] double SnrDb() const;

 private:
  inline void PushSmoothed(const ToneSpan& span, std::vector<TapeBit>& bits);
  inline void KeepSpan(const ToneSpan& span);
  void DropOldestSpans(std::size_t count = 1);
  void ForgetDroppedChanges();
  void Search(const ToneSpan& span, std::vector<TapeBit>& bits);
  void EmitLockedBits(bool finishing, std::vector<TapeBit>& bits);
  [[nodiscard]] TapeBit Measure(double start, double end) const;

  ToneClassifier classifier_;
  // Since the lock: the squared relative wander of half-cycles within a run.
  double wander_ = 0.0;
  double wanderSum_ = 0.0;
  std::size_t wanderCount_ = 0;
  // The last three spans: one lone half-cycle between two of the other tone is noise.
  ToneSpan pending_[2];
  int pendingCount_ = 0;

  // Searching: the bit being measured.
  bool inBit_ = false;
  double bitStart_ = 0.0;
  double highTime_ = 0.0;
  double lowTime_ = 0.0;
  Tone previousTone_ = Tone::Gap;

  // Locked: the recent spans and the clock.
  bool locked_ = false;
  SpanWindow spans_;
  std::uint64_t spansDropped_ = 0;  // the number of the span at spans_[0], counted since the start
  // The changes from low to high tone among the spans, oldest first: what
  // the clock looks for at each bit's end, without going through every span.
  struct ToneChange {
    std::uint64_t span = 0;  // the number of the high span
    double start = 0.0;      // of the high span
    float highLevel = 0.0f;
    float lowLevel = 0.0f;   // of the low span before it
  };
  RecentItems<ToneChange> changes_;
  double lockedStart_ = 0.0;
  double period_ = 0.0;
  double nominalPeriod_ = 0.0;
  // The spans' typical level since the lock, of the high tone and of the
  // low: a change of tone heard in a dropout (well below them) is the
  // hiss's and does not move the clock.
  double typicalLevel_[2] = {0.0, 0.0};
};

}  // namespace vellmor::tape
