// SPDX-License-Identifier: MIT
#include "listing_writer.h"

#include <cstdio>
#include <stdexcept>

#include "io_failure.h"
#include "program_io.h"

namespace vellmor::cli {

// A failed listing does not stop the later ones; it only turns the result false.
bool WriteListings(const char* program, const std::string& file,
                   const std::vector<TapeListing>& listings, const ProtectedFiles& inputs,
                   RunOutputs run, bool quiet) {
  bool allWritten = true;
  for (const TapeListing& listing : listings) {
    const std::string shownTarget = listing.target == "-" ? "standard output" : listing.target;
    // Asked before the write, while the earlier output is still intact. The number found indexes
    // `inputNames`, and `at` throws if the two do not match.
    if (const std::optional<std::size_t> earlier = run.written.WrittenFor(listing.target)) {
      ReportError(program, file,
                  WrittenOutputs::Refusal(listing.target, run.inputNames.at(*earlier)));
      allWritten = false;
      continue;
    }
    try {
      // The text is made before WriteBytes is entered, so a listing refused here leaves its target
      // untouched.
      WriteBytes(listing::ListingText(listing.request), listing.target, inputs);
    } catch (const std::invalid_argument& refusal) {
      ReportError(program, file, refusal.what());
      allWritten = false;
      continue;
    } catch (const IoFailure& failure) {
      ReportError(program, shownTarget, failure.what());
      allWritten = false;
      continue;
    }
    // Reached only after a successful write. `written` is a reference, so the caller's later calls
    // see this entry too.
    run.written.Add(listing.target, run.input);
    if (!quiet) PutLine(stderr, listing::WrittenLine(file, listing, shownTarget));
  }
  return allWritten;
}

}  // namespace vellmor::cli
