// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "line_ending.h"
#include "unique_fd.h"

namespace vellmor {

// The text file a conversion writes.
class OutputTextFile {
 public:
  enum class CreateMode {
    Replace,    // an existing file is emptied
    Exclusive,  // fail if the name exists (temporary files)
  };

  OutputTextFile() = default;

  // Throws IoFailure when the file cannot be created.
  [[nodiscard]] static OutputTextFile Create(const std::string& path, CreateMode mode,
                                             LineEnding ending);
  // A file with no name yet in `folder` (O_TMPFILE), for Linkat(). Throws
  // IoFailure where the folder or its file system does not allow it.
  [[nodiscard]] static OutputTextFile CreateUnnamed(const std::string& folder, LineEnding ending);
  [[nodiscard]] static OutputTextFile StandardOutput(LineEnding ending);

  // How the lines written to this file end.
  [[nodiscard]] LineEnding lineEnding() const noexcept { return ending_; }

  void Write(std::string_view text);  // throws IoFailure
  // Gives a file made by CreateUnnamed() the name `path`, which must not be
  // taken; the errno of the failure, 0 on success.
  [[nodiscard]] int Link(const std::string& path) const;
  // Throws IoFailure; the handle is released either way.
  void Close();
  [[nodiscard]] bool IsOpen() const noexcept { return fd_.isOpen(); }
  [[nodiscard]] int descriptor() const noexcept { return fd_.get(); }

 private:
  OutputTextFile(UniqueFd fd, LineEnding ending) : fd_(std::move(fd)), ending_(ending) {}

  UniqueFd fd_;
  LineEnding ending_ = LineEnding::CrLf;
};

}  // namespace vellmor
