// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "memory_image.h"
#include "tape_file.h"

// Opening a tape as the window does, without a window: what a tape read by
// ReadAnyTape() or TapeFromRecordings() gives to load, or what must be asked
// first. The window only asks and shows; the command line's rules (a damaged
// record needs --damaged, each record of a recording is its own dump) are
// the same rules.
namespace vellmor::tape {

enum class OpeningStep {
  Load,             // `image` is to be loaded, with `origin` in its information line
  ChooseRecord,     // a recording of several records: ask which (`choices`)
  ConsentToDamage,  // `image` holds damaged data: load it only if the user agrees
  Failed,           // nothing to load: `failure` says why
  Cancelled,        // the user cancelled the decoding
};

struct Opening {
  OpeningStep step = OpeningStep::Failed;
  MemoryImage image;
  std::string origin;              // "[$2000-$2FFF]", "[ID 01 $2000-$2FFF]", "" for a dump
  std::vector<std::size_t> choices;  // ChooseRecord: indices into the tape's records
  std::vector<Fault> faults;       // ConsentToDamage, Failed: what is wrong, first first
  std::string failure;             // Failed: the reason in the library's words
};

// The next step in opening `tape`. `chosen` is the record the user chose (a
// recording of several records), `damageConsented` whether the user agreed to
// load damaged data; ask again with the answer until the step is Load,
// Failed or Cancelled.
[[nodiscard]] Opening NextOpeningStep(const Tape& tape, std::optional<std::size_t> chosen = {},
                                      bool damageConsented = false);

}  // namespace vellmor::tape
