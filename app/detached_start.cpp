// SPDX-License-Identifier: MIT
#include "detached_start.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <QFile>

#include "unique_fd.h"

namespace vellmor {
namespace {

// Only async-signal-safe calls from here on: the parent has threads.
[[noreturn]] void ExecOrReport(const char* path, char* const* argv, int reportFd) {
  ::execv(path, argv);
  const int error = errno;
  (void)!::write(reportFd, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

int StartDetached(const QString& program, const QStringList& arguments) {
  // Qt's own launcher says why a start failed only in words; the user is
  // shown the error number too, so the start is done here.
  std::vector<std::string> words{QFile::encodeName(program).toStdString()};
  for (const QString& argument : arguments) words.push_back(QFile::encodeName(argument).toStdString());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
  UniqueFd reading(ends[0]);
  UniqueFd writing(ends[1]);

  // Two forks, so that the browser is adopted by init and never becomes our zombie.
  const pid_t middle = ::fork();
  if (middle < 0) return errno;
  if (middle == 0) {
    ::setsid();
    const pid_t child = ::fork();
    if (child < 0) {
      const int error = errno;
      (void)!::write(writing.get(), &error, sizeof error);
      ::_exit(127);
    }
    if (child == 0) ExecOrReport(argv[0], argv.data(), writing.get());
    ::_exit(0);
  }
  (void)writing.close();
  while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }

  // The pipe closes without a word when execv succeeded.
  int error = 0;
  ssize_t got;
  do {
    got = ::read(reading.get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace vellmor
