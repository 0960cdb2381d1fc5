// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "conversion_state.h"
#include "line_ending.h"

namespace vellmor {

// Where a conversion's text goes, so that a failure never costs the user an
// earlier file. A regular file (or a name not yet taken) is written under a
// fresh temporary name in the target's folder and renamed over the target
// only once it is complete; on any failure the temporary file is removed and
// the target stays as it was. Anything else (a device such as /dev/full, a
// pipe) is written directly, as nothing could be renamed over it.
class ReplacingOutput {
 public:
  // Creates the file the text goes to and attaches it to `state`, shown as
  // `target`. Throws IoFailure, described as a failure to create `target`.
  [[nodiscard]] static ReplacingOutput Open(ConversionState& state, const std::string& target,
                                            LineEnding ending);

  ReplacingOutput(ReplacingOutput&& other) noexcept;
  ReplacingOutput& operator=(ReplacingOutput&&) = delete;
  ReplacingOutput(const ReplacingOutput&) = delete;
  ReplacingOutput& operator=(const ReplacingOutput&) = delete;
  // Removes the temporary file unless the text made it to its place.
  ~ReplacingOutput();

  // Writes the loaded dump's text, closes the file and puts it in place.
  // Throws IoFailure; the target is then untouched.
  void Complete(ConversionState& state);

  // The same for bytes made elsewhere (a dump, a paper tape): `file` receives
  // the file to write them to; once they are written and it is closed,
  // PutInPlace() moves it over the target.
  [[nodiscard]] static ReplacingOutput OpenFile(const std::string& target, LineEnding ending,
                                                OutputTextFile& file);
  void PutInPlace();

 private:
  ReplacingOutput(std::string temporaryPath, std::string finalPath)
      : temporaryPath_(std::move(temporaryPath)), finalPath_(std::move(finalPath)) {}

  std::string temporaryPath_;  // empty when written directly or already in place
  std::string finalPath_;      // what the temporary file is renamed to
};

}  // namespace vellmor
