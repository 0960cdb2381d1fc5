// SPDX-License-Identifier: MIT
#include "safe_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "io_failure.h"
#include "replacing_output.h"

namespace vellmor::cli {
namespace {

// Writes converted text or ready bytes to a file or standard output, and refuses a target that is
// one of the run's inputs. Files are compared by identity, not by name, so another path to the
// same file is recognised too. The refusal comes before the target is opened, and a regular file
// is put in place only after its content is written. WrittenOutputs keeps a separate account of
// finished outputs, which the caller has to ask and to fill, as the writers here do not consult
// it.
void RefuseIfProtected(std::optional<FileIdentity> identity, const ProtectedFiles& inputs) {
  if (inputs.Contains(identity)) throw IoFailure(inputs.Refusal(identity), EEXIST);
}

void WriteToStandardOutput(ConversionState& state, LineEnding ending,
                           const ProtectedFiles& inputs) {
  // The shell may have redirected standard output to an input, so the descriptor itself is checked
  // although the target has no name.
  RefuseIfProtected(IdentityOfDescriptor(STDOUT_FILENO), inputs);
  state.AttachAsmFile(OutputTextFile::StandardOutput(ending), "-");
  state.ConvertLoadedDump();
  state.CloseAsmFile();
}

}  // namespace

void ProtectedFiles::Add(std::optional<FileIdentity> identity) {
  if (identity) identities_.push_back(*identity);
}

bool ProtectedFiles::Contains(std::optional<FileIdentity> identity) const {
  // No identity matches nothing, so such a target is not refused.
  return identity &&
         std::find(identities_.begin(), identities_.end(), *identity) != identities_.end();
}

// Only changes the wording of Refusal; the file is protected only if it was also given to Add.
void ProtectedFiles::MarkTape(std::optional<FileIdentity> identity) {
  if (identity) tapes_.push_back(*identity);
}

std::string ProtectedFiles::Refusal(std::optional<FileIdentity> identity) const {
  const bool tape = identity && std::find(tapes_.begin(), tapes_.end(), *identity) != tapes_.end();
  return std::string("Refusing to overwrite an input ") + (tape ? "tape" : "dump");
}

std::optional<std::size_t> WrittenOutputs::WrittenFor(const std::string& target) const {
  if (target == "-") return std::nullopt;
  return WrittenFor(IdentityOfPath(target));
}

std::optional<std::size_t> WrittenOutputs::WrittenFor(
    const std::optional<FileIdentity>& target) const {
  if (!target) return std::nullopt;
  // The first match wins: if a file was added for inputs 2 and 5, in that order, the answer is 2.
  for (const auto& [written, input] : written_) {
    if (written == *target) return input;
  }
  return std::nullopt;
}

void WrittenOutputs::Add(const std::string& target, std::size_t input) {
  if (target == "-") return;
  Add(IdentityOfPath(target), input);
}

void WrittenOutputs::Add(const std::optional<FileIdentity>& written, std::size_t input) {
  if (written) written_.emplace_back(*written, input);
}

std::string WrittenOutputs::Refusal(const std::string& target, const std::string& input) {
  return target + " was already written for " + input;
}

std::optional<FileIdentity> WriteText(ConversionState& state, const std::string& target,
                                      LineEnding ending, const ProtectedFiles& inputs,
                                      const PathStatus& status) {
  if (target == "-") {
    WriteToStandardOutput(state, ending, inputs);
    return std::nullopt;
  }
  // Uses the caller's `status` instead of asking again, so it must belong to `target` and be
  // fresh.
  RefuseIfProtected(IdentityOf(status), inputs);
  ReplacingOutput output = ReplacingOutput::Open(state, target, ending, status);
  output.Complete(state);
  return output.Written();
}

void WriteBytes(std::string_view bytes, const std::string& target, const ProtectedFiles& inputs) {
  // The lambda borrows `bytes`, which is fine because WriteThrough runs it before returning.
  WriteThrough(target, inputs, [&](OutputTextFile& file) { file.Write(bytes); });
}

void WriteThrough(const std::string& target, const ProtectedFiles& inputs,
                  const std::function<void(OutputTextFile& file)>& write) {
  OutputTextFile file;
  // Stays empty for standard output, where there is nothing to put in place at the end.
  std::optional<ReplacingOutput> output;
  if (target == "-") {
    RefuseIfProtected(IdentityOfDescriptor(STDOUT_FILENO), inputs);
    file = OutputTextFile::StandardOutput(LineEnding::CrLf);
  } else {
    RefuseIfProtected(IdentityOfPath(target), inputs);
    output.emplace(ReplacingOutput::OpenFile(target, LineEnding::CrLf, file));
  }
  write(file);
  // The order matters: `file` is closed before it replaces the target, and an exception from
  // `write` or Close skips the replacement.
  file.Close();
  if (output) output->PutInPlace();
}

}  // namespace vellmor::cli
