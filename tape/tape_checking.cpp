// SPDX-License-Identifier: MIT
#include "tape_checking.h"

#include <utility>

#include "tape_assembly.h"
#include "tape_words.h"

namespace vellmor::tape {

void TapeTelling::Refuse(const std::string& name, const std::string& reason) const {
  out(program + ": " + name + ": " + reason);
}

// Telling and judging are separate: `quiet` silences the notes but does not change the returned
// status.
bool TellAccount(const Tape& tape, const TapeTelling& telling) {
  AccountVoice voice;
  voice.faultPrefix = telling.program + ": ";
  voice.notes = !telling.quiet;
  WriteAccount(tape, voice, telling.out);
  return IsWhole(tape);
}

std::optional<Tape> CheckedTape(Tape tape, const TapeTelling& telling) {
  if (!tape.refusal.empty()) {
    telling.Refuse(tape.file, tape.refusal);
    return std::nullopt;
  }
  // Only a recording is turned away for having no records; a paper tape without any passes
  // through, and PlaceImage() refuses it later.
  if (tape.form == TapeForm::Recording && tape.records.empty()) {
    (void)TellAccount(tape, telling);
    telling.Refuse(tape.file, NothingUsableReason(tape));
    return std::nullopt;
  }
  return tape;
}

bool MergedTakes::Add(RecordingReading take) {
  if (take.records.empty()) {
    // Copied beforehand because the call below also moves `take`, and the order in which arguments
    // are evaluated is not fixed.
    const std::string file = take.file;
    (void)CheckedTape(TapeFromRecordings({std::move(take)}, file, options_), telling_);
    return false;
  }
  takes_.push_back(std::move(take));
  return true;
}

std::optional<Tape> MergedTakes::Merged() {
  if (takes_.empty()) return std::nullopt;
  const std::string first = takes_.front().file;
  // Hands the takes over and leaves the list empty, so a second call returns nothing until more
  // are added.
  std::vector<RecordingReading> takes = std::move(takes_);
  takes_.clear();
  return CheckedTape(TapeFromRecordings(std::move(takes), first, options_), telling_);
}

}  // namespace vellmor::tape
