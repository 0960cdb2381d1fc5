// SPDX-License-Identifier: MIT
#include "run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "temp_folder.h"

namespace vellmor::testing {
namespace {

// Runs a program as a child process whose standard streams are files in a temporary folder, so
// much output cannot fill a pipe and stall it. CommandLine nests the wrappers from the outside in:
// setpriv, then bash for the prelude, then the program. RunProgram waits for the child and reads
// the files while the folder still exists.
std::vector<std::string> CommandLine(const ProgramRun& run) {
  std::vector<std::string> command;
  if (run.asUnprivilegedUser) {
    command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  if (run.prelude) {
    // bash takes the word after the script as $0, so the extra "bash" keeps the program's path in
    // "$@". exec keeps the process, and with it limits the prelude set.
    command.insert(command.end(), {"/bin/bash", "-c", *run.prelude + "; exec \"$@\"", "bash"});
  }
  command.insert(command.end(), run.arguments.begin(), run.arguments.end());
  return command;
}

}  // namespace

ProgramResult RunProgram(const ProgramRun& run) {
  const TempFolder streams;
  const std::string inPath = streams.Write("stdin", run.standardInput);
  const std::string outPath = streams / "stdout";
  const std::string errPath = streams / "stderr";
  const std::vector<std::string> command = CommandLine(run);

  std::vector<char*> argv;
  // These pointers borrow from command, which must stay unchanged until execv.
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int in = ::open(inPath.c_str(), O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit leaves the parent's copied stdio buffers and exit handlers alone.
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    if (run.workingFolder && ::chdir(run.workingFolder->c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  // Waits again when a signal interrupts the call.
  while (::waitpid(child, &status, 0) < 0) {
  }
  ProgramResult result;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.standardOutput = ReadFile(outPath);
  result.standardError = ReadFile(errPath);
  return result;
}

}  // namespace vellmor::testing
