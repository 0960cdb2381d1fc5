// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "record.h"
#include "tape_file.h"

// One account of a tape, told the same by every front: the records as the
// rules settled them are the tape's (tape_assembly.h); what went wrong and
// what is worth knowing is here, in one list in the tape's own order, each
// line naming its file and place. A front that tells a tape tells it with
// WriteAccount() and takes its status from IsWhole(): none can forget a note
// or say a fault differently.
namespace vellmor::tape {

enum class RemarkKind {
  Fault,  // something lost or wrong: the tape is not whole
  Note,   // worth knowing, nothing lost (a copy made good, a repair)
};

struct Remark {
  RemarkKind kind = RemarkKind::Fault;
  Fault fault;  // where, what, and its file when it is not the tape's own
};

// Every fault and note of `tape`, in the order of the tape: file by file (as
// they were read), and within a file by place (line or time); remarks without
// a place (a tape's own, the capture's) come after the file's others.
[[nodiscard]] std::vector<Remark> AccountOf(const Tape& tape);

// The rule every front takes its status from: a tape is whole when nothing
// refused or cancelled it, its account holds no fault and, unless it is a
// binary dump, at least one record read well.
[[nodiscard]] bool IsWhole(const Tape& tape);

// How a front tells an account: what stands before a fault's and a note's
// line, the name the tape's own file goes by, and whether it is named at
// all (a report under the file's own heading names only other files).
struct AccountVoice {
  std::string faultPrefix;    // "vellmor-convert: ", "  fault: ", ""
  std::string notePrefix;     // "", "  note: "
  std::string fileName;       // "" for the tape's file as given
  bool namesOwnFile = true;
  bool notes = true;          // false: the faults only (--quiet)
};

// Receives the account a line at a time (standard error, a window's box).
using AccountLines = std::function<void(const std::string& line)>;

// The one way an account is written: each remark of AccountOf(tape) as
// PREFIX FILE: WHERE: WHAT.
void WriteAccount(const Tape& tape, const AccountVoice& voice, const AccountLines& out);

}  // namespace vellmor::tape
