// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "unique_fd.h"

namespace vellmor {

// A dump opened for reading. Only regular files qualify: a FIFO or a device
// could block forever or never end, and a folder holds no bytes.
class InputFile {
 public:
  InputFile() = default;

  // Throws IoFailure when the path cannot be opened or is not a regular file.
  [[nodiscard]] static InputFile Open(const std::string& path);
  // Standard input, whatever it is (a pipe is the usual case).
  [[nodiscard]] static InputFile StandardInput();

  // Reads until `capacity` bytes are in or the file ends; returns the count.
  std::size_t ReadUpTo(std::uint8_t* destination, std::size_t capacity);
  // True when the file still has bytes (reads one byte to find out).
  [[nodiscard]] bool HasMore();

  void Close();  // throws IoFailure; the handle is released either way
  [[nodiscard]] bool IsOpen() const noexcept { return fd_.isOpen(); }

 private:
  explicit InputFile(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
};

}  // namespace vellmor
