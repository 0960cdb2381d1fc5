// SPDX-License-Identifier: MIT
#include "lost_sound.h"

#include <cstdio>
#include <utility>

#include "recording_time.h"
#include "tape_assembly.h"

namespace vellmor::audio {
namespace {

// Turns stretches of lost sound into tape faults and hands them over with the decoded recording.
// TapeOfCapture makes one fault per loss, in the order given, through LostSoundFault. That picks
// the wording by kind, with the duration from Length, and pairs it with the recording time.
std::string Length(double seconds) {
  // A device that says it lost sound, too little for the clock to tell.
  if (seconds < 0.0005) return "a moment";
  // Below that bound three decimals would show 0.000 s; 1.25 gives 1.250 s.
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

}  // namespace

tape::Fault LostSoundFault(const LostSound& lost) {
  std::string what;
  switch (lost.kind) {
    case LossKind::NotTaken:
      what = Length(lost.seconds) + " of sound lost: the machine did not keep up with the sound";
      break;
    case LossKind::DeviceLost:
      what = Length(lost.seconds) +
             " of sound lost: the machine did not keep up with the sound card";
      break;
    case LossKind::NotSaved:
      what = Length(lost.seconds) +
             " of sound not saved: the disk did not keep up (read all the same; the WAV holds "
             "silence there)";
      break;
  }
  return {tape::AtRecordingTime(lost.at), what};
}

tape::Tape TapeOfCapture(tape::RecordingReading decoded, const std::vector<LostSound>& losses,
                         const tape::TapeReadOptions& options) {
  std::vector<tape::Fault> faults;
  faults.reserve(losses.size());
  for (const LostSound& lost : losses) faults.push_back(LostSoundFault(lost));
  // The tape:: qualifier picks the other TapeOfCapture, which takes finished faults instead of
  // losses.
  return tape::TapeOfCapture(std::move(decoded), std::move(faults), options);
}

}  // namespace vellmor::audio
