// SPDX-License-Identifier: MIT
#include "detached_start.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <QFile>

namespace vellmor {
namespace {

// The end report: the wait status, then what was printed. Written in one
// write() of at most PIPE_BUF bytes, so that it arrives whole or not at all.
constexpr std::size_t kReportSize = 4096;
constexpr std::size_t kPrintedKept = kReportSize - sizeof(int);

// Only async-signal-safe calls from here on: the parent has threads, and
// the forked copies never load anything new.
[[noreturn]] void ExecOrReport(const char* path, char* const* argv, int reportFd) {
  ::execv(path, argv);
  const int error = errno;
  (void)!::write(reportFd, &error, sizeof error);
  ::_exit(127);
}

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

// Passes the program's standard error on to ours and keeps its start; once
// the program has ended, sends the end report. Goes on passing text until
// nobody holds the pipe any more (a browser the program started may), so
// that no writer ever meets a closed pipe.
[[noreturn]] void Watch(pid_t program, int errorPipe, int endReport) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);

  char report[kReportSize];
  std::size_t kept = 0;
  bool ended = false;
  int status = 0;
  const auto sendReport = [&] {
    std::memcpy(report, &status, sizeof status);
    WriteAll(endReport, report, sizeof status + kept);
    ::close(endReport);
  };
  for (;;) {
    pollfd readable{errorPipe, POLLIN, 0};
    // Short waits: the program's end is seen by waitpid(), not by the pipe.
    const int ready = ::poll(&readable, 1, ended ? -1 : 50);
    if (ready > 0) {
      char chunk[1024];
      const ssize_t got = ::read(errorPipe, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;  // nobody writes any more
      WriteAll(STDERR_FILENO, chunk, static_cast<std::size_t>(got));
      const std::size_t room = kPrintedKept - kept;
      const std::size_t take = static_cast<std::size_t>(got) < room ? static_cast<std::size_t>(got) : room;
      std::memcpy(report + sizeof status + kept, chunk, take);
      kept += take;
      continue;  // read everything there before looking at the program again
    }
    if (!ended && ::waitpid(program, &status, WNOHANG) == program) {
      ended = true;
      sendReport();
    }
  }
  if (!ended) {
    while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    sendReport();
  }
  ::_exit(0);
}

}  // namespace

DetachedStart StartDetached(const QString& program, const QStringList& arguments) {
  // Qt's own launcher says why a start failed only in words; the user is
  // shown the error number too, so the start is done here.
  std::vector<std::string> words{QFile::encodeName(program).toStdString()};
  for (const QString& argument : arguments) words.push_back(QFile::encodeName(argument).toStdString());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  DetachedStart started;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {errno, {}};
  UniqueFd startReading(ends[0]);
  UniqueFd startWriting(ends[1]);
  if (::pipe2(ends, O_CLOEXEC) != 0) return {errno, {}};
  UniqueFd errorReading(ends[0]);
  UniqueFd errorWriting(ends[1]);
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return {errno, {}};
  UniqueFd endReading(ends[0]);
  UniqueFd endWriting(ends[1]);
  // The watcher writes the report in one blocking write.
  (void)::fcntl(endWriting.get(), F_SETFL, 0);

  // The middle process ends at once, so that the watcher (the program's
  // parent) is adopted by init, and neither becomes our zombie.
  const pid_t middle = ::fork();
  if (middle < 0) return {errno, {}};
  if (middle == 0) {
    ::setsid();
    const pid_t watcher = ::fork();
    if (watcher < 0) {
      const int error = errno;
      (void)!::write(startWriting.get(), &error, sizeof error);
      ::_exit(127);
    }
    if (watcher == 0) {
      const pid_t child = ::fork();
      if (child < 0) {
        const int error = errno;
        (void)!::write(startWriting.get(), &error, sizeof error);
        ::_exit(127);
      }
      if (child == 0) {
        ::dup2(errorWriting.get(), STDERR_FILENO);  // dup2 leaves out close-on-exec
        ExecOrReport(argv[0], argv.data(), startWriting.get());
      }
      // Only the program may hold the start pipe, so that its closing says
      // the exec succeeded; only the program may write its error pipe.
      ::close(startWriting.get());
      ::close(errorWriting.get());
      Watch(child, errorReading.get(), endWriting.get());
    }
    ::_exit(0);
  }
  (void)startWriting.close();
  (void)errorWriting.close();
  (void)endWriting.close();
  while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }

  // The pipe closes without a word when execv succeeded.
  int error = 0;
  ssize_t got;
  do {
    got = ::read(startReading.get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  started.error = got == static_cast<ssize_t>(sizeof error) ? error : 0;
  if (started.error == 0) started.endReport = std::move(endReading);
  return started;
}

std::optional<EndReport> ReadEndReport(int fd) {
  char report[kReportSize];
  ssize_t got;
  do {
    got = ::read(fd, report, sizeof report);
  } while (got < 0 && errno == EINTR);
  int status = 0;
  if (got < static_cast<ssize_t>(sizeof status)) return std::nullopt;
  std::memcpy(&status, report, sizeof status);
  EndReport end;
  end.failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  end.printed = QString::fromLocal8Bit(report + sizeof status, got - static_cast<ssize_t>(sizeof status));
  return end;
}

}  // namespace vellmor
