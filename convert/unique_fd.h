// SPDX-License-Identifier: MIT
#pragma once

#include <utility>

namespace vellmor {

// Owns one file descriptor; closes it when dropped.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      closeQuietly();
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { closeQuietly(); }

  [[nodiscard]] int get() const noexcept { return fd_; }
  [[nodiscard]] bool isOpen() const noexcept { return fd_ >= 0; }
  int release() noexcept { return std::exchange(fd_, -1); }

  // Closes and reports close()'s errno (0 on success). The descriptor is
  // released either way: after a failed close() it must not be closed again.
  int close() noexcept;

 private:
  void closeQuietly() noexcept { (void)close(); }

  int fd_ = -1;
};

}  // namespace vellmor
