// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "conversion_state.h"
#include "file_identity.h"
#include "line_ending.h"

namespace vellmor {

// Where a conversion's text goes, so that a failure never costs the user an
// earlier file. A regular file (or a name not yet taken) is written under a
// fresh temporary name in the target's folder and renamed over the target
// only once it is complete; on any failure the temporary file is removed and
// the target stays as it was. Anything else (a device such as /dev/full, a
// pipe) is written directly, as nothing could be renamed over it.
//
// A name not yet taken is first tried the cheaper way: the text goes to a
// file without a name (O_TMPFILE) in the target's folder, which gets the
// target's name only once it is complete, and which vanishes with the process
// if it never is. Where the file system cannot make or name such a file, the
// text is written the named way; should a file take the name meanwhile, it is
// replaced as the named way would replace it.
class ReplacingOutput {
 public:
  enum class NewFile { UnnamedFirst, NamedOnly };

  // Creates the file the text goes to and attaches it to `state`, shown as
  // `target`. Throws IoFailure, described as a failure to create `target`.
  [[nodiscard]] static ReplacingOutput Open(ConversionState& state, const std::string& target,
                                            LineEnding ending,
                                            NewFile newFile = NewFile::UnnamedFirst);
  // The same with what StatusOfPath(target) said just before, which saves
  // asking the file system again.
  [[nodiscard]] static ReplacingOutput Open(ConversionState& state, const std::string& target,
                                            LineEnding ending, const PathStatus& status,
                                            NewFile newFile = NewFile::UnnamedFirst);

  ReplacingOutput(ReplacingOutput&& other) noexcept;
  ReplacingOutput& operator=(ReplacingOutput&&) = delete;
  ReplacingOutput(const ReplacingOutput&) = delete;
  ReplacingOutput& operator=(const ReplacingOutput&) = delete;
  // Removes the temporary file unless the text made it to its place.
  ~ReplacingOutput();

  // Writes the loaded dump's text, closes the file and puts it in place.
  // Throws IoFailure; the target is then untouched.
  void Complete(ConversionState& state);
  // After Complete(): the file the text went to, now under the target's name.
  [[nodiscard]] std::optional<FileIdentity> Written() const { return written_; }

  // The same for bytes made elsewhere (a dump, a paper tape): `file` receives
  // the file to write them to; once they are written and it is closed,
  // PutInPlace() moves it over the target.
  [[nodiscard]] static ReplacingOutput OpenFile(const std::string& target, LineEnding ending,
                                                OutputTextFile& file);
  void PutInPlace();

 private:
  ReplacingOutput(std::string temporaryPath, std::string finalPath, bool unnamed = false)
      : temporaryPath_(std::move(temporaryPath)),
        finalPath_(std::move(finalPath)),
        unnamed_(unnamed) {}

  [[nodiscard]] static ReplacingOutput OpenFile(const std::string& target, LineEnding ending,
                                                OutputTextFile& file, const PathStatus& status,
                                                NewFile newFile);
  // The unnamed file, complete, under the target's name; false when this
  // system cannot name it, so that it is written again the named way.
  [[nodiscard]] bool NameUnnamed(ConversionState& state);

  std::string temporaryPath_;  // empty when written directly or already in place
  std::string finalPath_;      // what the temporary file is renamed to
  bool unnamed_ = false;       // the text goes to an O_TMPFILE file, named at the end
  std::optional<FileIdentity> written_;
};

}  // namespace vellmor
