// SPDX-License-Identifier: MIT
// Runs two commands in turn, many times, and prints the median wall time and
// the median peak resident memory of each, and their ratios:
//   bench-compare [--runs N] [--warmup N] [--prepare SHELL-COMMAND] NAME-A COMMAND-A NAME-B COMMAND-B
// A command is split at spaces and run without a shell, so the shell's own
// start does not blur the difference. The prepare command runs before every
// single run, untimed (e.g. to remove the output of the run before). Runs
// alternate A B, B A, ... so that drift in the machine hits both alike.
// The processor time (user and system) of each command is printed beside, in
// medians too. The last line is tab-separated, for scripts: name-a name-b
// ms-a ms-b ratio kib-a kib-b ratio.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Command {
  std::string name;
  std::vector<std::string> words;
  std::vector<double> milliseconds;
  std::vector<long> peakKib;
  // The processor time the child used, which other work on the machine
  // stretches far less than the wall time.
  std::vector<double> userMilliseconds;
  std::vector<double> systemMilliseconds;
};

struct Settings {
  int runs = 21;
  int warmup = 3;
  std::string prepare;
  Command a;
  Command b;
};

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "bench-compare: %s\n", message.c_str());
  std::exit(2);
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  if (words.empty()) Fail("empty command");
  return words;
}

Settings ParseArguments(int argc, char** argv) {
  Settings settings;
  std::vector<std::string> positional;
  for (int at = 1; at < argc; ++at) {
    const std::string argument = argv[at];
    const auto value = [&]() -> std::string {
      if (at + 1 >= argc) Fail(argument + " needs a value");
      return argv[++at];
    };
    if (argument == "--runs") {
      settings.runs = std::atoi(value().c_str());
    } else if (argument == "--warmup") {
      settings.warmup = std::atoi(value().c_str());
    } else if (argument == "--prepare") {
      settings.prepare = value();
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() != 4 || settings.runs < 1 || settings.warmup < 0)
    Fail("usage: bench-compare [--runs N] [--warmup N] [--prepare CMD] NAME-A CMD-A NAME-B CMD-B");
  settings.a = {positional[0], SplitWords(positional[1]), {}, {}, {}, {}};
  settings.b = {positional[2], SplitWords(positional[3]), {}, {}, {}, {}};
  return settings;
}

void RunPrepare(const std::string& prepare) {
  if (prepare.empty()) return;
  if (std::system(prepare.c_str()) != 0) Fail("prepare command failed: " + prepare);
}

// One run: wall time from just before the fork to the reaped exit, and the
// child's peak resident set as the kernel counts it (ru_maxrss, the number
// `time -f %M` shows).
void RunOnce(Command& command, bool keep) {
  std::vector<char*> argv;
  for (std::string& word : command.words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) Fail(std::string("fork: ") + std::strerror(errno));
  if (child == 0) {
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) Fail(std::string("wait4: ") + std::strerror(errno));
  }
  const auto stop = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail(command.name + " did not exit with status 0 (" + std::to_string(status) + ")");
  if (!keep) return;
  command.milliseconds.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  command.peakKib.push_back(usage.ru_maxrss);
  const auto ms = [](const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
  command.userMilliseconds.push_back(ms(usage.ru_utime));
  command.systemMilliseconds.push_back(ms(usage.ru_stime));
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings = ParseArguments(argc, argv);
  for (int round = 0; round < settings.warmup + settings.runs; ++round) {
    const bool keep = round >= settings.warmup;
    Command& first = round % 2 == 0 ? settings.a : settings.b;
    Command& second = round % 2 == 0 ? settings.b : settings.a;
    RunPrepare(settings.prepare);
    RunOnce(first, keep);
    RunPrepare(settings.prepare);
    RunOnce(second, keep);
  }
  const double msA = Median(settings.a.milliseconds);
  const double msB = Median(settings.b.milliseconds);
  const long kibA = Median(settings.a.peakKib);
  const long kibB = Median(settings.b.peakKib);
  for (const Command* command : {&settings.a, &settings.b}) {
    const auto [low, high] = std::minmax_element(command->milliseconds.begin(), command->milliseconds.end());
    std::printf("  %-28s median %8.3f ms (min %.3f, max %.3f), peak RSS %6ld KiB\n",
                command->name.c_str(), Median(command->milliseconds), *low, *high,
                Median(command->peakKib));
    std::printf("  %-28s processor time: median user %.1f ms + system %.1f ms\n", "",
                Median(command->userMilliseconds), Median(command->systemMilliseconds));
  }
  std::printf("  time %.2fx, memory %.2fx  (%d runs each, interleaved)\n", msA / msB,
              static_cast<double>(kibA) / static_cast<double>(kibB), settings.runs);
  std::printf("RESULT\t%s\t%s\t%.3f\t%.3f\t%.3f\t%ld\t%ld\t%.3f\n", settings.a.name.c_str(),
              settings.b.name.c_str(), msA, msB, msA / msB, kibA, kibB,
              static_cast<double>(kibA) / static_cast<double>(kibB));
  return 0;
}
