// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record.h"
#include "recording_reading.h"
#include "tape_file.h"

namespace vellmor::audio {

// Why a stretch of a capture's sound is missing.
enum class LossKind {
  NotTaken,     // the sound card's sound came faster than it was taken: neither heard nor kept
  DeviceLost,   // the device lost it before it reached us (the program stopped, or far too slow)
  NotSaved,     // heard (decoded) all the same, but the disk did not take it: the WAV holds silence
};

// A stretch of lost sound, as plain values that every front can pass on.
struct LostSound {
  LossKind kind = LossKind::NotTaken;
  double at = 0.0;       // seconds into the capture where it is missing
  double seconds = 0.0;  // how long
};

// The same counted in frames of the capture, as the sound thread keeps it.
struct LostFrames {
  LossKind kind = LossKind::NotTaken;
  std::uint64_t at = 0;
  std::uint64_t frames = 0;

  [[nodiscard]] LostSound InSeconds(int sampleRate) const {
    return {kind, static_cast<double>(at) / sampleRate, static_cast<double>(frames) / sampleRate};
  }
};

// "at 0:12.345" and "9.812 s of sound lost: ...", as the decoder's faults read.
[[nodiscard]] tape::Fault LostSoundFault(const LostSound& lost);

// The tape of a capture (the sound card's or the page's microphone's): its
// decoder's `decoded` records and faults, each stretch of `losses` a fault in
// its place, assembled as opening its saved WAV assembles it
// (tape::TapeOfCapture).
[[nodiscard]] tape::Tape TapeOfCapture(tape::RecordingReading decoded,
                                       const std::vector<LostSound>& losses,
                                       const tape::TapeReadOptions& options);

}  // namespace vellmor::audio
