// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recording_reading.h"
#include "tape_account.h"
#include "tape_file.h"

// What every front tells of a tape it read before converting it: the
// refusal of one it cannot use, the account of a recording that gave no
// record, and why. The command line prints the lines; a web page shows them.
namespace vellmor::tape {

// How a front speaks: its name before each fault, and where the lines go.
struct TapeTelling {
  std::string program;  // "vellmor-convert"
  bool quiet = false;   // the accounts leave out their notes
  AccountLines out;

  // "PROGRAM: NAME: REASON"
  void Refuse(const std::string& name, const std::string& reason) const;
};

// The tape's account, faults as "PROGRAM: FILE: WHERE: WHAT"; true when the
// tape is whole (IsWhole()).
bool TellAccount(const Tape& tape, const TapeTelling& telling);

// The tape when it has something to convert; else nothing, once the
// refusal, or a recording's account and why it gave nothing, is told.
[[nodiscard]] std::optional<Tape> CheckedTape(Tape tape, const TapeTelling& telling);

// The takes of one tape (--merge), read one after another and merged into
// one tape named after the first take that gave a record.
class MergedTakes {
 public:
  MergedTakes(const TapeReadOptions& options, TapeTelling telling)
      : options_(options), telling_(std::move(telling)) {}

  // False when the take gave no record: it is told as a tape of its own
  // and left out.
  bool Add(RecordingReading take);
  // The merged tape; nothing when no take gave a record.
  [[nodiscard]] std::optional<Tape> Merged();

 private:
  TapeReadOptions options_;
  TapeTelling telling_;
  std::vector<RecordingReading> takes_;
};

}  // namespace vellmor::tape
