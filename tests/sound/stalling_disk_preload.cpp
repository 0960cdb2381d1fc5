// SPDX-License-Identifier: MIT
// Loaded into a program under test (LD_PRELOAD) as a disk that stalls: a
// write to a file whose path contains STALL_DISK_MATCH waits while the file
// STALL_DISK_FROZEN exists, as a write to a frozen file system waits until
// it thaws. Every other write goes straight through.
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);

bool Frozen(const char* flag) {
  struct stat info {};
  return ::stat(flag, &info) == 0;
}

bool OnTheStalledDisk(int fd, const char* match) {
  char link[64];
  char path[PATH_MAX];
  (void)std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = ::readlink(link, path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  return std::strstr(path, match) != nullptr;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  static const auto real = reinterpret_cast<WriteFunction>(::dlsym(RTLD_NEXT, "write"));
  const char* match = std::getenv("STALL_DISK_MATCH");
  const char* flag = std::getenv("STALL_DISK_FROZEN");
  if (match != nullptr && flag != nullptr && OnTheStalledDisk(fd, match)) {
    const timespec pause{0, 10 * 1000 * 1000};
    while (Frozen(flag)) (void)::nanosleep(&pause, nullptr);
  }
  return real(fd, data, size);
}
