// SPDX-License-Identifier: MIT
#include "live_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace vellmor::testing {
namespace {

// Starts a child program and gathers its standard output and error while the caller waits. The
// constructor leaves the read ends non-blocking, so this loop drains a pipe and returns once it is
// empty or closed. Await, and Wait through it, pumps on every turn, which also keeps the child
// from stalling on a full pipe. status_ stays empty until the child is reaped; Signal and the
// destructor check it, so that a reaped pid gets no signal.
void ReadAvailable(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return;
    into.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

LiveProcess::LiveProcess(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment,
                         const std::string& workingFolder) {
  int out[2];
  int err[2];
  // Close-on-exec keeps these descriptors out of the executed program; the copies dup2 makes lack
  // the flag and stay open.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipe");
  }
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("no fork");
  if (pid_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    const int nothing = ::open("/dev/null", O_RDONLY);
    ::dup2(nothing, STDIN_FILENO);
    // A test runner may hand down Ctrl-C ignored; the program must see it.
    ::signal(SIGINT, SIG_DFL);
    // putenv keeps the pointer itself, so the strings must live until execvp replaces the process
    // image.
    for (const std::string& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
    if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
  ::fcntl(outFd_, F_SETFL, O_NONBLOCK);
  ::fcntl(errFd_, F_SETFL, O_NONBLOCK);
}

LiveProcess::~LiveProcess() {
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::close(outFd_);
  ::close(errFd_);
}

void LiveProcess::Pump() {
  ReadAvailable(outFd_, output_);
  ReadAvailable(errFd_, error_);
}

void LiveProcess::Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

bool LiveProcess::AwaitOutput(const std::string& text, std::chrono::milliseconds bound) {
  return Await([&] { return output_.find(text) != std::string::npos; }, bound);
}

bool LiveProcess::AwaitError(const std::string& text, std::chrono::milliseconds bound) {
  return Await([&] { return error_.find(text) != std::string::npos; }, bound);
}

void LiveProcess::Signal(int signal) const {
  if (!status_) ::kill(pid_, signal);
}

bool LiveProcess::running() {
  if (status_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  // A child ended by a signal is stored as -1, which Wait turns into nothing; exit(3) gives 3.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The pipe still holds what the child wrote between the last Pump and its exit.
  Pump();
  return false;
}

std::optional<int> LiveProcess::Wait(std::chrono::milliseconds bound) {
  if (!Await([&] { return !running(); }, bound)) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Marks the child as reaped, so that the destructor does not kill and wait again.
    status_ = -1;
    Pump();
    return std::nullopt;
  }
  Pump();
  if (*status_ < 0) return std::nullopt;
  return status_;
}

}  // namespace vellmor::testing
