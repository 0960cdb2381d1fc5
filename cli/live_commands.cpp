// SPDX-License-Identifier: MIT
#include "live_commands.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "any_tape.h"
#include "capture_session.h"
#include "converter.h"
#include "dump_names.h"
#include "io_failure.h"
#include "live_stream.h"
#include "lost_sound.h"
#include "program_io.h"
#include "record_words.h"
#include "recording_time.h"
#include "safe_output.h"
#include "sound_system.h"
#include "tape_account.h"
#include "tape_assembly.h"
#include "tape_file.h"
#include "tape_info.h"
#include "tape_reading.h"
#include "tape_words.h"

namespace vellmor::cli {
namespace {

// The library's words for records and tapes, the page's too.
using tape::Counted;
using tape::KindText;
using tape::RecordLine;

// Lists sound devices, records a tape from one and plays records to one. Each command first puts
// OwnStandardError in place, so its own messages must go through Say to stay visible. Recording
// gives Capture a TerminalReport that prints records as they are read, then writes dumps if a
// folder was asked for. Playing runs the encoder twice, first to count samples and then into the
// device. Ctrl-C reaches recording and playing through stopAsked, and a SoundFailure becomes a
// message and a failing result.
constexpr const char* kProgram = "vellmor-tape";
constexpr int kMeterWidth = 30;
constexpr std::chrono::milliseconds kMeterPace{100};

// Set from the signal handler: the only thing it does.
std::atomic<bool> stopAsked{false};
// A signal handler may only use atomics that are lock-free: with a lock inside, it could wait for
// the very thread it interrupted.
static_assert(std::atomic<bool>::is_always_lock_free);

void AskStop(int /*signal*/) { stopAsked.store(true); }

// Ctrl-C (and a polite kill) ask for a clean stop while this lives; a second
// Ctrl-C ends the program the usual way.
class StopOnInterrupt {
 public:
  StopOnInterrupt() {
    // Clears a request left by an earlier command. It has to come before the handlers are
    // installed, or it could wipe out a fresh Ctrl-C.
    stopAsked.store(false);
    struct sigaction action {};
    action.sa_handler = &AskStop;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action as the first signal arrives. The two signals are
    // reset separately: after one Ctrl-C, a first SIGTERM still only sets the flag.
    action.sa_flags = SA_RESETHAND;
    (void)sigaction(SIGINT, &action, &oldInterrupt_);
    (void)sigaction(SIGTERM, &action, &oldTerminate_);
  }
  ~StopOnInterrupt() {
    (void)sigaction(SIGINT, &oldInterrupt_, nullptr);
    (void)sigaction(SIGTERM, &oldTerminate_, nullptr);
  }
  // A copy would put the old handlers back a second time, possibly while another object relies on
  // the new ones.
  StopOnInterrupt(const StopOnInterrupt&) = delete;
  StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

 private:
  struct sigaction oldInterrupt_ {};
  struct sigaction oldTerminate_ {};
};

// Where the user reads this program's own lines while the sound system is
// open. PortAudio prints its own failures ("Expression ... failed in
// src/hostapi/alsa/...") straight to standard error, and has no hook to turn
// that off as ALSA and JACK have; so meanwhile standard error itself goes
// nowhere and our lines go to a copy of it.
std::FILE* userError = stderr;

// Only one may live at a time, as userError is shared by the whole program. If a step of the swap
// fails, userError stays stderr and messages still reach the user.
class OwnStandardError {
 public:
  OwnStandardError() {
    // Text still buffered would otherwise follow the descriptor to /dev/null.
    std::fflush(stderr);
    // The 3 keeps the copy clear of descriptors 0 to 2, even if one of them is closed.
    // Close-on-exec keeps it out of programs started from here.
    const int copy = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::FILE* stream = copy >= 0 && nowhere >= 0 ? ::fdopen(copy, "w") : nullptr;
    if (stream != nullptr && ::dup2(nowhere, STDERR_FILENO) >= 0) {
      // Unbuffered, as standard error normally is, so that meters and messages show at once.
      std::setvbuf(stream, nullptr, _IONBF, 0);
      userError = stream;
    } else if (stream != nullptr) {
      // Once fdopen succeeds the stream owns the copy and closes it; the branch below is for a
      // copy that no stream took over.
      std::fclose(stream);
    } else if (copy >= 0) {
      ::close(copy);
    }
    // After dup2, descriptor 2 refers to /dev/null on its own, so this one is no longer needed.
    if (nowhere >= 0) ::close(nowhere);
  }
  ~OwnStandardError() {
    // The swap did not happen, so there is nothing to undo.
    if (userError == stderr) return;
    (void)::dup2(::fileno(userError), STDERR_FILENO);
    // Closed only after descriptor 2 has been restored from it.
    std::fclose(userError);
    userError = stderr;
  }
  OwnStandardError(const OwnStandardError&) = delete;
  OwnStandardError& operator=(const OwnStandardError&) = delete;
};

void Say(const std::string& line) { PutLine(userError, line); }

void ReportSoundFailure(const std::string& reason) { Say(std::string(kProgram) + ": " + reason); }

void ReportFailure(const std::string& name, const std::string& reason) {
  ReportSoundFailure(name + ": " + reason);
}

// "tape-20261216-223405.wav", in the current folder.
std::string DefaultCaptureName() {
  const time_t now = ::time(nullptr);
  struct tm local {};
  (void)::localtime_r(&now, &local);
  // The name takes 24 characters with a four-digit year, plus the closing null.
  char name[64];
  (void)std::strftime(name, sizeof name, "tape-%Y%m%d-%H%M%S.wav", &local);
  return name;
}

// A line on standard error that is drawn over again (a level meter, a
// progress bar), on a terminal only.
class StatusLine {
 public:
  // Asks userError, not descriptor 2: while the swap is in force that one leads to /dev/null,
  // which is no terminal.
  explicit StatusLine(bool wanted) : shown_(wanted && ::isatty(::fileno(userError)) == 1) {}
  ~StatusLine() { Clear(); }
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  // Drawn at most ten times a second, unless `now`.
  void Show(const std::string& text, bool now = false) {
    if (!shown_) return;
    const auto time = std::chrono::steady_clock::now();
    // A text that comes 40 ms after the last drawing is dropped, not kept for later. Clear resets
    // drawn_, so the first Show after it draws without waiting.
    if (!now && drawn_ && time - lastDrawn_ < kMeterPace) return;
    lastDrawn_ = time;
    drawn_ = true;
    // Goes back to the start of the line and erases to its end after the text, so a shorter text
    // leaves no tail of a longer one.
    const std::string line = "\r" + text + "\033[K";
    std::fwrite(line.data(), 1, line.size(), userError);
  }
  // Before any other line is written.
  void Clear() {
    if (!shown_ || !drawn_) return;
    std::fputs("\r\033[K", userError);
    drawn_ = false;
  }

 private:
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point lastDrawn_;
};

std::string Bar(double fraction) {
  // Clamping keeps `filled` between 0 and 30, so neither string below gets a negative length; 0.5
  // fills 15 places.
  const int filled = static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * kMeterWidth));
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(kMeterWidth - filled), '-') + "]";
}

// "1:02.3": the recording time to a tenth of a second.
std::string Elapsed(double seconds) { return tape::FormatElapsedTime(seconds); }

// The meter reads decibels from -60 (empty) to 0 (full scale), as a deck's
// VU meter does: a quiet tape still shows.
std::string LevelText(double peak) {
  constexpr double kFloorDecibels = -60.0;
  // The logarithm of 0 is minus infinity, so silence goes straight to the floor. A peak of 0.1 is
  // -20 dB, which fills 1 - 20/60 of the bar, 20 places of 30.
  const double decibels = peak > 0.0 ? 20.0 * std::log10(peak) : kFloorDecibels;
  const double shown = std::max(decibels, kFloorDecibels);
  // Numbers are padded to four characters below, so the line keeps its width as the level moves;
  // "-20" gets one extra space. The min there keeps the unsigned subtraction from wrapping.
  std::string number = peak > 0.001 ? std::to_string(static_cast<int>(std::lround(shown))) : "-inf";
  return Bar(1.0 - shown / kFloorDecibels) + " " + std::string(4 - std::min<std::size_t>(4, number.size()), ' ') +
         number + " dB";
}

// What the terminal shows while recording: the meter on standard error, the
// records on standard output in the words of "info", each the moment it
// ends.
class TerminalReport : public audio::CaptureListener {
 public:
  TerminalReport(bool quiet, std::string target)
      : quiet_(quiet), target_(std::move(target)), meter_(!quiet) {}

  void Started(const audio::SoundDevice& device, int channels) override {
    if (quiet_) return;
    Say(std::string(kProgram) + ": recording from " + device.name + " (" +
                        Counted(static_cast<std::size_t>(channels), "channel") + ") to " +
                        target_ + "; Ctrl-C stops");
  }

  void Level(double peak, double seconds) override {
    meter_.Show("  " + Elapsed(seconds) + "  " + LevelText(peak));
  }
  void RecordRead(const tape::Record& record) override {
    meter_.Clear();
    tape::WriteRecordRead(record, [](const std::string& line) { PutLine(stdout, line); });
    FlushNow(stdout);
  }
  void FaultFound(const tape::Fault& fault) override {
    meter_.Clear();
    PutLine(stdout, tape::LiveFaultLine(fault));
    FlushNow(stdout);
  }
  void SoundLost(const audio::LostSound& lost) override { FaultFound(audio::LostSoundFault(lost)); }
  void Finish() { meter_.Clear(); }

 private:
  bool quiet_;
  std::string target_;
  StatusLine meter_;
};

std::string AsBytes(const std::vector<std::uint8_t>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// -d: each record of the capture that `dump` would write of the saved WAV
// (good ones, or with --damaged every one), named as `dump` names them.
bool WriteDumps(const TapeOptions& options, const tape::Tape& tape, tape::RecordChoice choice) {
  std::vector<const tape::Record*> chosen;
  std::vector<std::uint8_t> ids;
  for (const tape::Record& record : tape.records) {
    if (!tape::IsUsable(record, choice)) continue;
    chosen.push_back(&record);
    ids.push_back(record.id);
  }
  const std::vector<std::string> targets = RecordFileNames(tape.file, ids, options.directory, ".bin");
  bool allWritten = true;
  for (std::size_t index = 0; index < chosen.size(); ++index) {
    try {
      WriteBytes(AsBytes(chosen[index]->data), targets[index], ProtectedFiles());
    } catch (const IoFailure& failure) {
      ReportFailure(targets[index], failure.what());
      allWritten = false;
      continue;
    }
    if (!options.quiet) {
      Say(tape.file + ": " + RecordLine(tape::TapeForm::Recording, *chosen[index]).substr(2) +
          " -> " + targets[index]);
    }
  }
  return allWritten;
}

// -d is made before the capture and tried with a file of our own: a folder
// that takes no file (read-only, not ours, a full disk) is said at once,
// not after the whole tape has played.
bool DumpFolderTakesFiles(const std::string& folder) {
  if (!MakeOutputFolder(kProgram, folder)) return false;
  std::string probe = (folder.empty() ? std::string(".") : folder) + "/.vellmor-probe-XXXXXX";
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) {
    ReportError(kProgram, folder, DescribeIoError(errno, FileAction::Create));
    return false;
  }
  ::close(fd);
  (void)::unlink(probe.c_str());
  return true;
}

// The capture with its live report; nothing when it could not start (said
// why). Standard error is the program's own again once it returns.
std::optional<audio::CaptureOutcome> Listen(const audio::CaptureSettings& settings, bool quiet) {
  const OwnStandardError errors;
  TerminalReport report(quiet, settings.wavPath);
  try {
    audio::CaptureOutcome outcome = audio::Capture(settings, report, stopAsked);
    report.Finish();
    return outcome;
  } catch (const audio::SoundFailure& failure) {
    ReportSoundFailure(failure.what());
  } catch (const IoFailure& failure) {
    ReportFailure(settings.wavPath, failure.what());
  }
  return std::nullopt;
}

// Throws SoundFailure; with the playing stopped on request, unwinds the
// encoder at once.
struct PlayingStopped {};

}  // namespace

int ListSoundDevices() {
  // Declared before the sound system, so it is destroyed after it, and what the library prints
  // while closing goes nowhere too.
  const OwnStandardError errors;
  try {
    const audio::SoundSystem system;
    const std::vector<audio::SoundDevice> devices = system.Devices();
    if (devices.empty()) {
      ReportSoundFailure("no sound device found (is a sound server running?)");
      return kSomeFailed;
    }
    for (const audio::Direction direction : {audio::Direction::Input, audio::Direction::Output}) {
      const bool input = direction == audio::Direction::Input;
      PutLine(stdout, input ? "Input devices:" : "Output devices:");
      bool any = false;
      for (const audio::SoundDevice& device : devices) {
        const int channels = input ? device.inputChannels : device.outputChannels;
        // A device is listed only under the directions it has channels for; one with both appears
        // in both lists.
        if (channels < 1) continue;
        any = true;
        const bool isDefault = input ? device.defaultInput : device.defaultOutput;
        PutLine(stdout, std::string(isDefault ? "  * " : "    ") + device.name + " (" +
                            device.host + ", " + Counted(static_cast<std::size_t>(channels), "channel") +
                            ", " + std::to_string(std::lround(device.defaultRate)) + " Hz)");
      }
      if (!any) PutLine(stdout, "    none");
    }
  } catch (const audio::SoundFailure& failure) {
    ReportSoundFailure(failure.what());
    return kSomeFailed;
  }
  return kAllConverted;
}

int RecordFromDevice(const TapeOptions& options) {
  audio::CaptureSettings settings;
  settings.device = options.device.value_or("");
  settings.sampleRate = options.sampleRate;
  settings.channel = options.channel.value_or(tape::Channel::Mix);
  settings.seconds = options.seconds;
  settings.stopAfterSilence = options.stopAfterSilence;
  settings.wavPath = options.output.value_or(DefaultCaptureName());
  settings.originName = settings.wavPath;
  if (options.directory && !DumpFolderTakesFiles(*options.directory)) return kSomeFailed;

  const StopOnInterrupt interrupts;
  const std::optional<audio::CaptureOutcome> outcome = Listen(settings, options.quiet);
  if (!outcome) return kSomeFailed;

  bool kept = true;
  if (outcome->end == audio::CaptureEnd::DeviceFailed) {
    ReportSoundFailure(outcome->failure + "; the capture so far is kept");
  } else if (outcome->end == audio::CaptureEnd::WriteFailed) {
    // The sound heard after the failure is lost: whatever was read before,
    // the capture did not do what was asked.
    ReportSoundFailure("capture stopped: " + outcome->failure);
    kept = false;
  }
  // The capture told as `dump` tells its saved WAV: the same records,
  // faults, notes and status, with the sound it lost besides.
  const tape::TapeReadOptions read = TapeReadOptionsFor(options.useDamaged, options.channel);
  const tape::Tape tape = audio::CapturedTape(*outcome, settings, read);
  if (outcome->saved) {
    if (!options.quiet) {
      Say(tape::CaptureSummary(settings.wavPath, outcome->seconds, tape.records.size()));
    }
  } else {
    ReportFailure(settings.wavPath, outcome->saveFailure);
    kept = false;
  }
  const bool whole = ReportAccount(kProgram, tape, options.quiet);
  const bool anyUsable = std::any_of(tape.records.begin(), tape.records.end(), [&](const tape::Record& record) {
    return tape::IsUsable(record, read.choice);
  });
  if (!anyUsable) ReportFailure(tape.file, tape::NothingUsableReason(tape));
  if (options.directory) kept = WriteDumps(options, tape, read.choice) && kept;
  return whole && kept ? kAllConverted : kSomeFailed;
}

bool PlayRecords(const std::string& file, const std::vector<tape::Record>& records,
                 const tape::EncoderSettings& settings, const TapeOptions& options,
                 const std::string& speedText) {
  const OwnStandardError errors;
  std::string deviceName;
  try {
    const audio::SoundSystem system;
    const audio::SoundDevice device =
        system.Find(audio::Direction::Output, options.device.value_or(""));
    deviceName = device.name;
    // The encoder is cheap: a dry run tells the length for the progress bar.
    std::uint64_t total = 0;
    tape::AudioEncoder counter(settings, [&](const float*, std::size_t count) { total += count; });
    for (const tape::Record& record : records) counter.EncodeAsRead(record);
    counter.Flush();

    const StopOnInterrupt interrupts;
    audio::LivePlayback playback(system, device, settings.sampleRate);
    if (!options.quiet) Say(std::string(kProgram) + ": playing " + file + " to " + device.name + "; Ctrl-C stops");
    StatusLine progress(!options.quiet);
    const double rate = settings.sampleRate;
    const audio::LivePlayback::KeepGoing keepGoing = [&] {
      const auto played = static_cast<double>(playback.framesPlayed());
      progress.Show("  " + Elapsed(played / rate) + " / " + Elapsed(static_cast<double>(total) / rate) +
                    "  " + Bar(total > 0 ? played / static_cast<double>(total) : 1.0));
      return !stopAsked.load();
    };
    try {
      tape::AudioEncoder encoder(settings, [&](const float* samples, std::size_t count) {
        if (!playback.Write(samples, count, keepGoing)) throw PlayingStopped();
      });
      // A damaged record (--damaged) is played damaged, as wav records it.
      for (const tape::Record& record : records) encoder.EncodeAsRead(record);
      encoder.Flush();
      if (!playback.Drain(keepGoing)) throw PlayingStopped();
    } catch (const PlayingStopped&) {
      playback.Abort();
      progress.Clear();
      ReportSoundFailure("playing stopped");
      return false;
    }
  } catch (const audio::SoundFailure& failure) {
    ReportSoundFailure(failure.what());
    return false;
  }
  if (!options.quiet) {
    for (const tape::Record& record : records) {
      Say(tape::RecordedLine(file, record, speedText, settings.sampleRate, deviceName));
    }
  }
  return true;
}

}  // namespace vellmor::cli
