// SPDX-License-Identifier: MIT
#include "unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace vellmor {

int UniqueFd::close() noexcept {
  if (fd_ < 0) return 0;
  // release() has already set fd_ to -1 here, so a repeated call returns 0.
  const int result = ::close(release());
  return result == 0 ? 0 : errno;
}

}  // namespace vellmor
