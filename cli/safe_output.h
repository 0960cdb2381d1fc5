// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion_state.h"
#include "file_identity.h"

namespace vellmor::cli {

// The files a run reads; none of them may ever be written.
class ProtectedFiles {
 public:
  void Add(std::optional<FileIdentity> identity);
  [[nodiscard]] bool Contains(std::optional<FileIdentity> identity) const;

 private:
  std::vector<FileIdentity> identities_;
};

// Where a dump's text goes when no --output is given.
[[nodiscard]] std::string DefaultOutputPath(const std::string& dumpPath,
                                            const std::optional<std::string>& directory);
// The same with another extension (".bin", ".ptp").
[[nodiscard]] std::string OutputPathWithExtension(const std::string& inputPath,
                                                  const std::string& extension,
                                                  const std::optional<std::string>& directory);

// Writes the loaded dump's text to `target` ("-" for standard output). A
// regular file is written to a temporary file beside it and renamed over it
// only when complete, so a failure leaves no half-written text and an older
// file intact; a device or a pipe is written directly. Refuses any protected
// file. Throws IoFailure, whose description names the reason.
void WriteText(ConversionState& state, const std::string& target, LineEnding ending,
               const ProtectedFiles& inputs);

// The same for bytes made elsewhere (a dump, a paper tape): the same refusal,
// the same atomic replace, devices and standard output written directly.
void WriteBytes(std::string_view bytes, const std::string& target, const ProtectedFiles& inputs);

// The same for a writer that needs the open file itself (a sound file
// written through its descriptor); `write` throws IoFailure on a failure.
void WriteThrough(const std::string& target, const ProtectedFiles& inputs,
                  const std::function<void(OutputTextFile& file)>& write);

}  // namespace vellmor::cli
