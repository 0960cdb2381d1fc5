// SPDX-License-Identifier: MIT
#include "converter_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "temp_folder.h"

// Runs the converter as a child process and gathers how it ended and what it wrote. RunConverter
// prepares the arguments and the files for the standard streams before it forks, and reads the
// output only after the child has been reaped. With a watch set, FollowTraced leads the child from
// stop to stop and leaves it to WaitBounded once the watch lets go. The functions at the end look
// into a process from outside, which gives steady answers while a watch holds it stopped.
extern char** environ;

namespace vellmor::testing {
namespace fs = std::filesystem;

namespace {

const char* const kSetpriv = "/usr/bin/setpriv";

// Takes the reason from errno, so it has to be called right after the failed call, before another
// one overwrites it.
[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

class Descriptor {
 public:
  // Takes ownership of the descriptor. A negative one throws here, and as the object then never
  // exists, the destructor does not run on it.
  explicit Descriptor(int fd) : fd_(fd) {
    if (fd_ < 0) Fail("open");
  }
  // A copy would close the same descriptor number a second time, perhaps after it had been given
  // to another file.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { ::close(fd_); }
  [[nodiscard]] int get() const { return fd_; }

  // Reads by explicit offset, because the child writes through duplicates that share this
  // descriptor's file position, which is therefore at the end afterwards. With 5000 bytes the
  // reads return 4096, 904 and then 0, which ends the loop.
  [[nodiscard]] std::string Contents() const {
    std::string contents;
    char chunk[4096];
    for (off_t at = 0;; at += static_cast<off_t>(sizeof chunk)) {
      const ssize_t got = ::pread(fd_, chunk, sizeof chunk, at);
      if (got < 0) Fail("pread");
      if (got == 0) return contents;
      contents.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  int fd_;
};

// The build's converter. A user without privileges may not reach into the
// build folder, so such runs use a copy in a folder anyone can read.
fs::path ConverterPath(Privilege privilege) {
  if (privilege == Privilege::AsCaller || ::geteuid() != 0) return VELLMOR_CONVERT_PATH;
  static const TempFolder copyFolder;
  // Copied once, at the first call that needs it, and kept until the test program ends. The folder
  // is declared first because the copy is made inside it.
  static const fs::path copy = [] {
    const fs::path target = copyFolder / "vellmor-convert";
    fs::copy_file(VELLMOR_CONVERT_PATH, target);
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    return target;
  }();
  return copy;
}

std::vector<std::string> CommandLine(const ConverterCall& call) {
  std::vector<std::string> line;
  if (call.privilege == Privilege::Unprivileged && ::geteuid() == 0) {
    // The supplementary groups have to go as well, or the process would keep those of root.
    // setpriv then replaces itself with the converter, so the pid from fork stays the right one.
    line = {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  // The child changes its folder before execve, which searches no PATH, so a relative path here
  // would be looked up from the call's working folder.
  line.push_back(ConverterPath(call.privilege).string());
  line.insert(line.end(), call.arguments.begin(), call.arguments.end());
  return line;
}

// Just one of the two fields is set for a child that ended; the other keeps its default, -1 for
// the exit status or 0 for the signal.
void Record(int status, ConverterRun& run) {
  run.finished = true;
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
}

// Follows the traced child from one system call to the next until the watch
// lets it go or it ends. Returns true when it ended.
bool FollowTraced(pid_t pid, const SyscallWatch& watch, ConverterRun& run) {
  int status = 0;
  // The first stop is the SIGTRAP of the exec.
  if (::waitpid(pid, &status, 0) != pid) Fail("waitpid");
  // The child ended before any exec succeeded, for example with 126 or 127 from RunConverter, so
  // there is nothing to trace.
  if (!WIFSTOPPED(status)) {
    Record(status, run);
    return true;
  }
  // TRACESYSGOOD sets bit 7 in the signal of a system call stop, which tells it from a real
  // SIGTRAP. EXITKILL ends the child if the tracing process dies.
  if (::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
    Fail("PTRACE_SETOPTIONS");
  }
  int signalToDeliver = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, pid, nullptr, signalToDeliver) != 0) Fail("PTRACE_SYSCALL");
    signalToDeliver = 0;
    if (::waitpid(pid, &status, 0) != pid) Fail("waitpid");
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      Record(status, run);
      return true;
    }
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // A plain SIGTRAP comes from a further exec, as when setpriv starts the converter;
      // delivered, it would kill the child. Other signals are passed on with the next
      // PTRACE_SYSCALL, as they would arrive without tracing.
      signalToDeliver = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
      continue;
    }
    SyscallInfo info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) {
      Fail("PTRACE_GET_SYSCALL_INFO");
    }
    // After the detach the child runs on and has not been reaped, so false tells the caller that
    // it still has to wait.
    if (!watch(pid, info)) {
      if (::ptrace(PTRACE_DETACH, pid, nullptr, 0) != 0) Fail("PTRACE_DETACH");
      return false;
    }
  }
}

// waitpid has no timeout, so the bound comes from polling a pidfd, which turns readable when the
// process ends. Where no pidfd can be had, the wait has no bound.
void WaitBounded(pid_t pid, std::chrono::seconds bound, ConverterRun& run) {
  bool killed = false;
  const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidFd >= 0) {
    pollfd exited{pidFd, POLLIN, 0};
    const int ready = ::poll(&exited, 1, static_cast<int>(bound.count() * 1000));
    ::close(pidFd);
    // Only a timeout, poll's 0, leads to the kill. The pid cannot belong to another process by
    // now, since the child is not reaped until the waitpid below.
    killed = ready == 0 && ::kill(pid, SIGKILL) == 0;
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) Fail("waitpid");
  Record(status, run);
  // Has to follow Record, which sets finished for every child that ended, a killed one included.
  if (killed) run.finished = false;
}

}  // namespace

ConverterRun RunConverter(const ConverterCall& call) {
  const std::vector<std::string> line = CommandLine(call);
  std::vector<char*> argv;
  // The pointers borrow from line, which must therefore live until the exec. execve does not write
  // to the strings, so casting const away does no harm.
  for (const std::string& word : line) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const std::string folder = call.folder.string();

  const Descriptor input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const Descriptor output(::memfd_create("converter-stdout", MFD_CLOEXEC));
  const Descriptor errors(::memfd_create("converter-stderr", MFD_CLOEXEC));
  const bool traced = static_cast<bool>(call.watch);

  const pid_t pid = ::fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0 || ::dup2(input.get(), 0) < 0 ||
        ::dup2(output.get(), 1) < 0 || ::dup2(errors.get(), 2) < 0) {
      ::_exit(126);
    }
    // Both the limit and an ignored signal survive the exec, so they can be set here for the
    // converter.
    if (call.fileSizeLimit) {
      const rlimit limit{*call.fileSizeLimit, *call.fileSizeLimit};
      // Ignored, SIGXFSZ leaves the converter to see the failing write.
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || ::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
        ::_exit(126);
      }
    }
    // Makes the coming execve stop the child with the SIGTRAP that FollowTraced waits for first.
    if (traced && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }

  ConverterRun run;
  // When FollowTraced returns true, the child is already reaped and a second waitpid would fail;
  // in the other cases the wait is still to be done.
  if (!traced || !FollowTraced(pid, call.watch, run)) WaitBounded(pid, call.bound, run);
  run.standardOutput = output.Contents();
  run.standardError = errors.Contents();
  return run;
}

ConverterRun RunConverter(const fs::path& folder, std::vector<std::string> arguments) {
  ConverterCall call;
  call.folder = folder;
  call.arguments = std::move(arguments);
  return RunConverter(call);
}

// Gives an empty string when the link cannot be read, so a comparison with a real path just fails.
std::string DescriptorTarget(pid_t pid, int fd) {
  std::error_code error;
  const fs::path target =
      fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error);
  return error ? std::string() : target.string();
}

std::string StringAt(pid_t pid, std::uint64_t address) {
  std::string text;
  for (;;) {
    // One page at most per read: the string may end just before a page that
    // is not mapped.
    char chunk[256];
    // At address 8176 this is 4096 - 4080 = 16, so 16 bytes are read and the next round starts on
    // a new page, where the 256 of the chunk are the limit.
    const std::size_t toPageEnd = 4096 - address % 4096;
    const std::size_t want = std::min(sizeof chunk, toPageEnd);
    iovec local{chunk, want};
    iovec remote{reinterpret_cast<void*>(address), want};
    const ssize_t got = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
    // Memory that cannot be read ends the string too, and what was gathered so far is returned.
    if (got <= 0) return text;
    for (ssize_t at = 0; at < got; ++at) {
      if (chunk[at] == '\0') return text;
      text.push_back(chunk[at]);
    }
    address += static_cast<std::uint64_t>(got);
  }
}

int OpenDescriptorCount(pid_t pid) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    ++count;
  }
  return count;
}

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string field;
  while (status >> field) {
    if (field == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    // Skips the rest of the line, so that the next word read is again a field name and not part of
    // a value.
    status.ignore(4096, '\n');
  }
  // Reached for a process that has ended but is not yet reaped, since it has no memory left to
  // report.
  throw std::runtime_error("no VmRSS for process " + std::to_string(pid));
}

}  // namespace vellmor::testing
