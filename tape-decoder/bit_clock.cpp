// SPDX-License-Identifier: MIT
#include "bit_clock.h"

#include <algorithm>
#include <cmath>

#include "cassette_format.h"

namespace vellmor::tape {
namespace {

constexpr double kHighHalfCycle = 0.5 / kHighTone;
constexpr double kLowHalfCycle = 0.5 / kLowTone;
// How fast the tone lengths follow the tape: a few dozen half-cycles.
constexpr double kToneLearning = 0.03;
// More half-cycles of one tone in a row than any tape holds.
constexpr int kLongestRun = 128;
// How far a bit's end moves toward the tone change seen, and how much the
// period learns from it.
constexpr double kPhaseGain = 0.5;
constexpr double kPeriodGain = 0.08;
// Searching is nearly free of lookback; locked, the spans of about two bits are kept.
constexpr std::size_t kMaxSpans = 4096;
// A change of tone more than 10 dB below the typical level is in a dropout:
// under hiss and hum its timing is theirs, and the clock runs on through it.
// The typical level follows the spans outside the dips within a few dozen.
constexpr double kDipLevel = 0.316;
constexpr double kLevelLearning = 0.02;
// The most one change moves the clock, as a share of the period.
constexpr double kLargestStep = 0.1;

}  // namespace

ToneClassifier::ToneClassifier() : high_(kHighHalfCycle), low_(kLowHalfCycle) {}

inline Tone ToneClassifier::Classify(double duration) {
  const double threshold = 0.5 * (high_ + low_);
  // Far longer than a low half-cycle: silence or a dropout.
  if (duration > 3.0 * low_) return Tone::Gap;
  const bool high = duration < threshold;
  // Only plausible lengths teach; hiss between records must not drag the centres away.
  if (duration > 0.5 * high_ && duration < 1.6 * low_) {
    double& centre = high ? high_ : low_;
    centre += kToneLearning * (duration - centre);
    // Hiss before a record can leave one centre where no tone falls: every
    // half-cycle of both tones then goes to the other, which settles between
    // them, and the two would never be told apart again. No tape holds one
    // tone for this many half-cycles (36 at most), so the centres are set
    // again around that one, a fifth apart.
    sameRun_ = high == lastHigh_ ? sameRun_ + 1 : 0;
    lastHigh_ = high;
    if (sameRun_ >= kLongestRun) {
      const double nominalRatio = kHighTone / kLowTone;
      high_ = 2.0 * centre / (1.0 + nominalRatio);
      low_ = high_ * nominalRatio;
      sameRun_ = 0;
    }
    // The tones stay about a fifth apart whatever the speed.
    const double ratio = low_ / high_;
    if (ratio < 1.25 || ratio > 2.0) {
      const double mean = 0.5 * (high_ + low_);
      const double nominalRatio = kHighTone / kLowTone;
      high_ = 2.0 * mean / (1.0 + nominalRatio);
      low_ = high_ * nominalRatio;
    }
    // Sane bounds: a third of the speed either way.
    high_ = std::clamp(high_, 0.66 * kHighHalfCycle, 1.5 * kHighHalfCycle);
    low_ = std::clamp(low_, 0.66 * kLowHalfCycle, 1.5 * kLowHalfCycle);
  }
  return high ? Tone::High : Tone::Low;
}

void BitClock::Push(const HalfCycle& halfCycle, std::vector<TapeBit>& bits) {
  const ToneSpan span{halfCycle.start, halfCycle.end,
                      classifier_.Classify(halfCycle.end - halfCycle.start), halfCycle.level};
  if (pendingCount_ < 2) {
    pending_[pendingCount_++] = span;
    return;
  }
  ToneSpan middle = pending_[1];
  const Tone before = pending_[0].tone;
  if (locked_ && middle.tone != Tone::Gap && before == middle.tone && span.tone == middle.tone) {
    const double typical = classifier_.Typical(middle.tone);
    const double wander = (middle.end - middle.start - typical) / typical;
    wanderSum_ += wander;
    wander_ += wander * wander;
    ++wanderCount_;
  }
  if (before == span.tone && before != middle.tone && before != Tone::Gap &&
      middle.tone != Tone::Gap) {
    middle.tone = before;
  }
  pending_[0] = middle;
  pending_[1] = span;
  PushSmoothed(pending_[0], bits);
}

void BitClock::Finish(std::vector<TapeBit>& bits) {
  for (int i = 0; i < pendingCount_; ++i) PushSmoothed(pending_[i], bits);
  pendingCount_ = 0;
  if (locked_) EmitLockedBits(true, bits);
}

inline void BitClock::PushSmoothed(const ToneSpan& span, std::vector<TapeBit>& bits) {
  if (!locked_) {
    Search(span, bits);
    return;
  }
  KeepSpan(span);
  if (span.tone != Tone::Gap) {
    // Each tone's own: a dull head leaves the high tone far weaker than the low.
    double& typical = typicalLevel_[span.tone == Tone::High ? 0 : 1];
    if (typical <= 0.0) typical = span.level;
    if (span.level > kDipLevel * typical) typical += kLevelLearning * (span.level - typical);
  }
  // Most half-cycles end no bit (the first test EmitLockedBits makes).
  if (span.end < lockedStart_ + period_ + 0.5 * period_) return;
  EmitLockedBits(false, bits);
}

inline void BitClock::KeepSpan(const ToneSpan& span) {
  if (span.tone == Tone::High && !spans_.empty() && spans_.back().tone == Tone::Low) {
    ForgetDroppedChanges();
    changes_.push_back({spansDropped_ + spans_.size(), span.start, span.level, spans_.back().level});
  }
  // Field by field: `span` was just written in parts (its tone set alone),
  // and a copy of it whole would wait for those parts to reach the cache.
  ToneSpan& kept = spans_.emplace_back();
  kept.start = span.start;
  kept.end = span.end;
  kept.tone = span.tone;
  kept.level = span.level;
}

void BitClock::DropOldestSpans(std::size_t count) {
  spans_.pop_front(count);
  spansDropped_ += count;
}

void BitClock::ForgetDroppedChanges() {
  // A change needs its low span too: one whose high span is the oldest kept is gone.
  while (!changes_.empty() && changes_.front().span <= spansDropped_) changes_.pop_front();
}

void BitClock::Search(const ToneSpan& span, std::vector<TapeBit>& bits) {
  // Kept so that a lock can look back at the bit just read.
  KeepSpan(span);
  while (spans_.size() > 64) DropOldestSpans();

  if (span.tone == Tone::Gap) {
    inBit_ = false;
  } else if (span.tone == Tone::High && previousTone_ == Tone::Low) {
    if (inBit_) {
      TapeBit bit;
      const double total = highTime_ + lowTime_;
      const double highShare = highTime_ / total;
      bit.one = highShare < 0.5;
      bit.confidence = static_cast<float>(std::min(1.0, std::fabs(highShare - 0.5) * 6.0));
      bit.start = bitStart_;
      bit.end = span.start;
      bits.push_back(bit);
    }
    inBit_ = true;
    bitStart_ = span.start;
    highTime_ = lowTime_ = 0.0;
  }
  const double length = span.end - span.start;
  if (span.tone == Tone::High) highTime_ += length;
  if (span.tone == Tone::Low) lowTime_ += length;
  previousTone_ = span.tone;
}

double BitClock::SnrDb() const {
  if (wanderCount_ < 16) return 0.0;
  constexpr double kPi = 3.14159265358979323846;
  // A half-cycle's length is the difference of two crossings: its relative
  // spread r gives S / N = 1 / (pi^2 r^2). Timing rounding alone keeps a
  // clean tape near 60 dB.
  // The spread about the mean: the filters lengthen or shorten the
  // half-cycles near a change of tone the same way every time, which is no noise.
  const double count = static_cast<double>(wanderCount_);
  const double mean = wanderSum_ / count;
  const double spread = std::max(0.0, wander_ / count - mean * mean);
  return std::min(60.0, -10.0 * std::log10(std::max(1e-12, kPi * kPi * spread)));
}

void BitClock::Lock(double bitStart, double period) {
  wander_ = 0.0;
  wanderSum_ = 0.0;
  wanderCount_ = 0;
  locked_ = true;
  typicalLevel_[0] = typicalLevel_[1] = 0.0;
  lockedStart_ = bitStart;
  period_ = nominalPeriod_ = period;
  while (!spans_.empty() && spans_.front().end <= bitStart - period) DropOldestSpans();
}

void BitClock::Unlock() {
  locked_ = false;
  inBit_ = false;
  previousTone_ = Tone::Gap;
  spansDropped_ += spans_.size();
  spans_.clear();
  changes_.clear();
}

TapeBit BitClock::Measure(double start, double end) const {
  double high = 0.0;
  double low = 0.0;
  for (const ToneSpan& span : spans_) {
    if (span.end <= start) continue;
    if (span.start >= end) break;
    const double overlap = std::min(end, span.end) - std::max(start, span.start);
    if (span.tone == Tone::High) high += overlap;
    if (span.tone == Tone::Low) low += overlap;
  }
  TapeBit bit;
  bit.start = start;
  bit.end = end;
  const double heard = high + low;
  if (heard <= 0.0) return bit;
  const double highShare = high / heard;
  bit.one = highShare < 0.5;
  // A bit partly lost in a dropout is only as sure as the part heard.
  const double coverage = std::min(1.0, heard / (end - start));
  bit.confidence =
      static_cast<float>(std::min(1.0, std::fabs(highShare - 0.5) * 6.0) * coverage * coverage);
  return bit;
}

void BitClock::EmitLockedBits(bool finishing, std::vector<TapeBit>& bits) {
  while (locked_ && !spans_.empty()) {
    const double expected = lockedStart_ + period_;
    const double heardUntil = spans_.back().end;
    if (heardUntil < expected + 0.5 * period_) {
      if (!finishing || heardUntil < expected) return;
    }
    // The change from low to high tone nearest to where the next bit should start.
    double best = -1.0;
    ForgetDroppedChanges();
    for (const ToneChange& change : changes_) {
      if (change.start > expected + 0.5 * period_) break;
      if (change.start < expected - 0.5 * period_) continue;
      if (change.highLevel < kDipLevel * typicalLevel_[0] || change.lowLevel < kDipLevel * typicalLevel_[1]) continue;
      if (best < 0.0 || std::fabs(change.start - expected) < std::fabs(best - expected)) {
        best = change.start;
      }
    }
    double end = expected;
    if (best >= 0.0) {
      // A change far from where it was expected moves the clock only a
      // little at a time: at the edge of a dropout the changes heard are
      // often the hiss's, and a real step is still followed within a few bits.
      const double error = std::clamp(best - expected, -kLargestStep * period_, kLargestStep * period_);
      end += kPhaseGain * error;
      period_ = std::clamp(period_ + kPeriodGain * error, 0.8 * nominalPeriod_,
                           1.25 * nominalPeriod_);
    }
    bits.push_back(Measure(lockedStart_, end));
    lockedStart_ = end;
    // Only the spans from the next bit on are looked at again.
    std::size_t done = 0;
    while (done + 1 < spans_.size() && spans_[done + 1].end <= lockedStart_) ++done;
    DropOldestSpans(done);
    if (spans_.size() > kMaxSpans) DropOldestSpans(spans_.size() - kMaxSpans);
  }
}

}  // namespace vellmor::tape
