// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion_state.h"
#include "file_identity.h"
#include "output_names.h"

namespace vellmor::cli {

// The files a run reads; none of them may ever be written.
class ProtectedFiles {
 public:
  void Add(std::optional<FileIdentity> identity);
  // The file turned out to be a recording or a paper tape: its refusal says
  // "input tape".
  void MarkTape(std::optional<FileIdentity> identity);
  [[nodiscard]] bool Contains(std::optional<FileIdentity> identity) const;
  // "Refusing to overwrite an input dump" (or "input tape").
  [[nodiscard]] std::string Refusal(std::optional<FileIdentity> identity) const;

 private:
  std::vector<FileIdentity> identities_;
  std::vector<FileIdentity> tapes_;
};

// The files one run has written, so that a later input of the same run
// never replaces an earlier one's output (two "tape.bin" in two folders, a
// "tape.bin" beside a "tape.ptp", records named alike). Kept as file
// identities and input numbers: a batch of thousands costs little memory.
class WrittenOutputs {
 public:
  // The number (in the run's list of inputs) of the input whose output
  // `target` already is, or nothing. Standard output is never claimed.
  [[nodiscard]] std::optional<std::size_t> WrittenFor(const std::string& target) const;
  [[nodiscard]] std::optional<std::size_t> WrittenFor(const std::optional<FileIdentity>& target) const;
  void Add(const std::string& target, std::size_t input);
  void Add(const std::optional<FileIdentity>& written, std::size_t input);
  // "TARGET was already written for INPUT".
  [[nodiscard]] static std::string Refusal(const std::string& target, const std::string& input);

 private:
  std::vector<std::pair<FileIdentity, std::size_t>> written_;
};

// Output names as the library gives them (output_names.h).
using tape::DefaultOutputPath;
using tape::OutputPathWithExtension;

// Writes the loaded dump's text to `target` ("-" for standard output). A
// regular file is written to a temporary file beside it and renamed over it
// only when complete, so a failure leaves no half-written text and an older
// file intact; a device or a pipe is written directly. Refuses any protected
// file. `status` is what StatusOfPath(target) said just before (nothing
// for "-"). Returns the file written (nothing for standard output). Throws
// IoFailure, whose description names the reason.
std::optional<FileIdentity> WriteText(ConversionState& state, const std::string& target,
                                      LineEnding ending, const ProtectedFiles& inputs,
                                      const PathStatus& status);

// The same for bytes made elsewhere (a dump, a paper tape): the same refusal,
// the same atomic replace, devices and standard output written directly.
void WriteBytes(std::string_view bytes, const std::string& target, const ProtectedFiles& inputs);

// The same for a writer that needs the open file itself (a sound file
// written through its descriptor); `write` throws IoFailure on a failure.
void WriteThrough(const std::string& target, const ProtectedFiles& inputs,
                  const std::function<void(OutputTextFile& file)>& write);

}  // namespace vellmor::cli
