// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "safe_output.h"
#include "tape_listing.h"

namespace vellmor::cli {

// The command line names and heads its listings as the library does
// (tape_listing.h).
using listing::ChosenRecords;
using listing::ImageListing;
using listing::ListingTargets;
using listing::RecordListings;
using listing::TapeListing;

// What the run has written so far: a listing never replaces a file that
// the same run wrote for another input.
struct RunOutputs {
  WrittenOutputs& written;
  std::size_t input;                           // this tape's number among the run's inputs
  const std::vector<std::string>& inputNames;  // the run's inputs, as a refusal names them
};

// Writes each listing through the safe replacing output; a failure is
// reported as "PROGRAM: NAME: REASON", a listing written (unless `quiet`)
// as "FILE: WHAT -> TARGET". True when every one was written.
[[nodiscard]] bool WriteListings(const char* program, const std::string& file,
                                 const std::vector<TapeListing>& listings,
                                 const ProtectedFiles& inputs, RunOutputs run, bool quiet);

}  // namespace vellmor::cli
