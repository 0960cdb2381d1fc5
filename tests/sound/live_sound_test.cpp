// SPDX-License-Identifier: MIT
// vellmor-tape record and play against a real sound server: the private
// PulseAudio of the test fixture, whose null sink "tape" plays what paplay
// (or vellmor-tape play) sends it back through its monitor, the default
// source, as a capture.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "audio_encoder.h"
#include "cassette_format.h"
#include "live_process.h"
#include "played_recording.h"
#include "record.h"
#include "run_program.h"
#include "sound_file.h"
#include "temp_folder.h"

namespace vellmor::testing {
namespace {

using namespace std::chrono_literals;

const std::string kTape = VELLMOR_TAPE_PATH;
const std::string kFixture = PULSE_FIXTURE_PATH;
// paplay and the null sink play in real time; the server may add two
// seconds of latency before the first block reaches a capture.
constexpr auto kStartBound = 10s;
constexpr auto kSoundBound = 30s;
constexpr int kRate = 44100;
const std::vector<std::uint8_t> kShortRecord = {0x0D, 0x0A, '@'};

std::string Hex(unsigned value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  return text;
}

// The part of a record's line that does not depend on where it lies.
std::string LineFor(const TapeRecord& record) {
  const unsigned last = record.address + record.data.size() - 1;
  return ": ID " + Hex(record.id, 2) + ", $" + Hex(record.address, 4) + "-$" + Hex(last, 4) + ", " +
         std::to_string(record.data.size()) + " bytes, checksum good, Micro Ade text";
}

// The record lines of "info" (or of "record"): those starting with two
// spaces and a time span, with the doubtful lines under them.
std::vector<std::string> RecordLines(const std::string& output) {
  static const std::regex kLine(R"(^  (\d+:\d\d\.\d{3}-\d+:\d\d\.\d{3}: .*|  doubtful: .*)$)");
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = output.find('\n', start);
    const std::string line = output.substr(start, end - start);
    if (std::regex_match(line, kLine)) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

std::string AsString(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

ProgramResult RunTool(std::vector<std::string> arguments) {
  ProgramRun run;
  run.arguments = std::move(arguments);
  return RunProgram(run);
}

// What vellmor-tape says about a file.
std::string InfoOf(const std::string& path) { return RunTool({kTape, "info", path}).standardOutput; }

// One shell word for each argument, for `script`'s command line.
std::string ShellWords(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += '\'';
    for (const char c : argument) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

// `arguments` run on a terminal of their own (util-linux script): what the
// program writes comes out of script's standard output as a terminal shows
// it, standard output and error together.
std::vector<std::string> OnTerminal(const std::vector<std::string>& arguments) {
  return {"script", "-qec", ShellWords(arguments), "/dev/null"};
}

// Control characters spelled out, for failure messages.
std::string Visible(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\r') shown += "\\r";
    else if (c == '\x1b') shown += "\\e";
    else shown += c;
  }
  return shown;
}

// A capture running in the background of a test, started once the first
// sound has come in (from then on nothing played is missed).
class Recorder {
 public:
  Recorder(const TempFolder& folder, std::vector<std::string> extra = {},
           std::vector<std::string> environment = {})
      : process_(Arguments(folder, std::move(extra)), std::move(environment)) {}

  static std::vector<std::string> Arguments(const TempFolder& folder,
                                            std::vector<std::string> extra) {
    std::vector<std::string> arguments = {kTape, "record", "-o", folder / "capture.wav", "-d",
                                          folder / "dumps"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }

  LiveProcess& process() { return process_; }

 private:
  LiveProcess process_;
};

struct LiveCase {
  const char* name;
  RecordingPlan plan;
};

void PrintTo(const LiveCase& live, std::ostream* out) { *out << live.name; }

class LiveRecording : public ::testing::TestWithParam<LiveCase> {};

// Each record is reported while the capture still runs, its bytes are
// right, and the saved capture decodes to the very same lines.
TEST_P(LiveRecording, ReportsEachRecordLiveAndKeepsTheCapture) {
  const RecordingPlan& plan = GetParam().plan;
  const TempFolder folder;
  WriteRecording(folder / "played.wav", plan);
  Recorder recorder(folder);
  LiveProcess& record = recorder.process();
  ASSERT_TRUE(record.AwaitError("recording from", kStartBound)) << record.error();

  LiveProcess player({"paplay", "--device=tape", folder / "played.wav"});
  ASSERT_TRUE(record.Await([&] { return Count(record.output(), "checksum") == plan.records.size(); },
                           kSoundBound))
      << record.output() << record.error();
  EXPECT_TRUE(record.running()) << "the records came only at the end";
  EXPECT_EQ(player.Wait(kSoundBound), 0) << player.error();
  record.Signal(SIGINT);
  ASSERT_EQ(record.Wait(kStartBound), 0) << record.error();

  const std::vector<std::string> live = RecordLines(record.output());
  ASSERT_GE(live.size(), plan.records.size());
  std::size_t found = 0;
  for (const std::string& line : live) {
    if (line.rfind("    ", 0) == 0) continue;
    ASSERT_LT(found, plan.records.size());
    EXPECT_NE(line.find(LineFor(plan.records[found])), std::string::npos) << line;
    ++found;
  }
  EXPECT_EQ(found, plan.records.size());
  // Named as dump names them: a lone record after its capture.
  for (const TapeRecord& made : plan.records) {
    const std::string name = plan.records.size() == 1 ? "capture" : "capture-" + Hex(made.id, 2);
    EXPECT_EQ(ReadFile(folder / ("dumps/" + name + ".bin")), AsString(made.data));
  }
  EXPECT_EQ(RecordLines(InfoOf(folder / "capture.wav")), live);
}

INSTANTIATE_TEST_SUITE_P(
    Paplay, LiveRecording,
    ::testing::Values(
        LiveCase{"NormalSpeed", {tape::TapeSpeed::Normal, {{0x01, 0x0200, {0x0D, 0x0A, '@'}}}}},
        LiveCase{"Hypertape3xTwoRecords",
                 {tape::TapeSpeed::Hypertape3,
                  {{0x01, 0x2000, TextBytes('A')}, {0x02, 0x2100, TextBytes('X')}}}},
        LiveCase{"Hypertape6xDegraded",
                 {tape::TapeSpeed::Hypertape6, {{0x05, 0x0300, TextBytes('Y')}}, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LiveSound, PlayIntoRecordGivesTheBytesBack) {
  const TempFolder folder;
  const std::vector<std::uint8_t> bytes = TextBytes('Q');
  folder.Write("source.bin", AsString(bytes));
  Recorder recorder(folder);
  LiveProcess& record = recorder.process();
  ASSERT_TRUE(record.AwaitError("recording from", kStartBound)) << record.error();

  LiveProcess play({kTape, "play", "--hypertape", "6", "--address", "0400", "--id", "07",
                    folder / "source.bin"});
  EXPECT_EQ(play.Wait(kSoundBound), 0) << play.error();
  EXPECT_NE(play.error().find("source.bin: ID 07 $0400-$0409, 10 bytes, Micro Ade text, "
                              "Hypertape 6x, 44100 Hz -> default"),
            std::string::npos)
      << play.error();
  ASSERT_TRUE(record.AwaitOutput("checksum good", kSoundBound)) << record.error();
  record.Signal(SIGINT);
  ASSERT_EQ(record.Wait(kStartBound), 0) << record.error();
  EXPECT_EQ(ReadFile(folder / "dumps/capture.bin"), AsString(bytes));
}

TEST(LiveSound, InterruptStopsPlayingAtOnce) {
  const TempFolder folder;
  folder.Write("source.bin", AsString(TextBytes('P')));
  // Normal speed: some ten seconds of sound, far longer than the wait below.
  LiveProcess play({kTape, "play", "--address", "0200", folder / "source.bin"});
  ASSERT_TRUE(play.AwaitError("vellmor-tape: playing ", kStartBound)) << play.error();
  play.Signal(SIGINT);
  EXPECT_EQ(play.Wait(2s), 1);
  EXPECT_EQ(play.error(), "vellmor-tape: playing " + (folder / "source.bin") +
                              " to default; Ctrl-C stops\nvellmor-tape: playing stopped\n");
}

// play --damaged plays a damaged record with its checksum as read, as wav
// records it: what the KIM-1 (here record) hears is damaged too.
TEST(LiveSound, PlayDamagedKeepsTheChecksumAsRead) {
  const TempFolder folder;
  RecordingPlan plan;
  TapeRecord damaged{0x0B, 0x0300, TextBytes('D')};
  damaged.checksumOff = true;
  plan.records = {damaged};
  WriteRecording(folder / "damaged.wav", plan);
  Recorder recorder(folder);
  LiveProcess& record = recorder.process();
  ASSERT_TRUE(record.AwaitError("recording from", kStartBound)) << record.error();
  LiveProcess play({kTape, "play", "--damaged", "--hypertape", "6", folder / "damaged.wav"});
  EXPECT_EQ(play.Wait(kSoundBound), 1) << play.error();
  ASSERT_TRUE(record.AwaitOutput(": ID 0B, $0300-$0309, 10 bytes, checksum ", kSoundBound))
      << record.output() << record.error();
  record.Signal(SIGINT);
  EXPECT_EQ(record.Wait(kStartBound), 1) << record.output() << record.error();
  EXPECT_NE(record.output().find(": ID 0B, $0300-$0309, 10 bytes, checksum bad"), std::string::npos)
      << record.output();
}

// The capture's hidden file beside its target, as it grows.
std::uintmax_t CaptureBytesSoFar(const TempFolder& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    if (entry.path().filename().string().rfind(".capture.wav.", 0) == 0) {
      std::error_code ignored;
      return std::filesystem::file_size(entry.path(), ignored);
    }
  }
  return 0;
}

// The disk under the capture stalls while a tape plays (as a frozen file
// system does): every record is still reported the moment it ends, and
// once the disk is back the capture holds all of it, as `info` reads it.
TEST(LiveSound, RecordsAreReadWhileTheDiskStalls) {
  const TempFolder folder;
  RecordingPlan plan;
  plan.speed = tape::TapeSpeed::Hypertape3;
  plan.records = {{0x01, 0x2000, TextBytes('F')}, {0x02, 0x2100, TextBytes('R')},
                  {0x03, 0x2200, TextBytes('Z')}};
  WriteRecording(folder / "played.wav", plan);
  const std::string frozen = folder / "frozen";
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  // The stand-in disk is loaded ahead of the sanitizer's runtime.
  const std::string asan = std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") +
                           ":verify_asan_link_order=0";
  Recorder recorder(folder, {},
                    {"LD_PRELOAD=" + std::string(STALLING_DISK_PATH),
                     "STALL_DISK_MATCH=/.capture.wav.", "STALL_DISK_FROZEN=" + frozen, asan});
  LiveProcess& record = recorder.process();
  ASSERT_TRUE(record.AwaitError("recording from", kStartBound)) << record.error();

  folder.Write("frozen", "");
  LiveProcess player({"paplay", "--device=tape", folder / "played.wav"});
  // Frozen: what is on the disk stops growing once the write under way waits.
  std::uintmax_t onDisk = CaptureBytesSoFar(folder);
  ASSERT_TRUE(record.Await([&] {
    const std::uintmax_t now = CaptureBytesSoFar(folder);
    return std::exchange(onDisk, now) == now;
  }, kStartBound));
  const bool allRead = record.Await(
      [&] { return Count(record.output(), "checksum good") == plan.records.size(); }, kSoundBound);
  const std::uintmax_t whileFrozen = CaptureBytesSoFar(folder);
  std::filesystem::remove(frozen);
  ASSERT_TRUE(allRead) << "the decoder waited for the disk:\n" << record.output() << record.error();
  EXPECT_EQ(whileFrozen, onDisk) << "the disk was not frozen";
  EXPECT_EQ(player.Wait(kSoundBound), 0) << player.error();
  record.Signal(SIGINT);
  ASSERT_EQ(record.Wait(kSoundBound), 0) << record.output() << record.error();
  EXPECT_EQ(record.output().find("fault"), std::string::npos) << record.output();
  EXPECT_EQ(RecordLines(InfoOf(folder / "capture.wav")), RecordLines(record.output()));
}

// Ctrl-Z (or SIGSTOP) for longer than the device may stay silent: the time
// the program was stopped is not the device's silence, so the capture goes
// on. What the server kept meanwhile comes in after; when it kept less than
// the stop lasted, the sound lost is a fault with its time and length, told
// live and again at the end, and the status is 1.
struct StopCase {
  const char* name;
  std::chrono::seconds stopped;
  bool soundLost;
};

void PrintTo(const StopCase& stop, std::ostream* out) { *out << stop.name; }

class StoppedRecord : public ::testing::TestWithParam<StopCase> {};

TEST_P(StoppedRecord, GoesOnAfterTheStopAndTellsWhatWasLost) {
  const StopCase& stop = GetParam();
  const TempFolder folder;
  RecordingPlan plan;
  plan.records = {{0x04, 0x0300, TextBytes('S')}};
  WriteRecording(folder / "played.wav", plan);
  Recorder recorder(folder);
  LiveProcess& record = recorder.process();
  ASSERT_TRUE(record.AwaitError("recording from", kStartBound)) << record.error();
  // Stopped mid-capture: once the device's sound has begun to come in (the
  // capture's file holds more than its header). A stop before its very
  // first block cannot be told from a device slow to start.
  ASSERT_TRUE(record.Await([&] { return CaptureBytesSoFar(folder) > 44; }, kStartBound)) << record.error();

  record.Signal(SIGSTOP);
  const auto stoppedAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(record.Await([&] { return std::chrono::steady_clock::now() - stoppedAt >= stop.stopped; },
                           stop.stopped + 5s));
  record.Signal(SIGCONT);
  LiveProcess player({"paplay", "--device=tape", folder / "played.wav"});
  ASSERT_TRUE(record.AwaitOutput("checksum good", kSoundBound)) << record.output() << record.error();
  EXPECT_EQ(player.Wait(kSoundBound), 0) << player.error();
  static const std::regex kLostLine(R"(  fault: at \d+:\d\d\.\d{3}: \d+\.\d{3} s of sound lost: [^\n]+\n)");
  if (stop.soundLost) {
    EXPECT_TRUE(std::regex_search(record.output(), kLostLine)) << record.output();
    EXPECT_TRUE(record.running()) << "the loss was told only at the end";
  }
  record.Signal(SIGINT);
  ASSERT_EQ(record.Wait(kStartBound), stop.soundLost ? 1 : 0) << record.output() << record.error();
  EXPECT_EQ(record.error().find("stopped delivering"), std::string::npos) << record.error();
  EXPECT_EQ(std::regex_search(record.output(), kLostLine), stop.soundLost) << record.output();
  const std::string atTheEnd = "vellmor-tape: " + (folder / "capture.wav") + ": at ";
  EXPECT_EQ(record.error().find(atTheEnd) != std::string::npos, stop.soundLost) << record.error();
  EXPECT_EQ(ReadFile(folder / "dumps/capture.bin"), AsString(plan.records[0].data));
}

// The private server keeps some twenty seconds for a client that does not
// take its sound.
INSTANTIATE_TEST_SUITE_P(
    LiveSound, StoppedRecord,
    ::testing::Values(StopCase{"PastTheDeviceLimitAllSoundKept", 7s, false},
                      StopCase{"LongerThanTheServerKeepsSound", 25s, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LiveSound, InterruptMidRecordKeepsAValidWavAndReportsTheRecordIncomplete) {
  const TempFolder folder;
  RecordingPlan plan;
  plan.records = {{0x03, 0x0200, TextBytes('Z')}};
  // The sound stops after the five first data bytes: 100 SYNs, '*', ID and
  // address, 2 characters a byte.
  plan.cutAfter = 100 + 1 + 6 + 5 * 2;
  WriteRecording(folder / "played.wav", plan);
  Recorder recorder(folder);
  LiveProcess& record = recorder.process();
  ASSERT_TRUE(record.AwaitError("recording from", kStartBound)) << record.error();
  LiveProcess player({"paplay", "--device=tape", folder / "played.wav"});
  ASSERT_EQ(player.Wait(kSoundBound), 0) << player.error();
  // Everything played has reached the capture once it holds another 2.5 s
  // (more than the server's latency) beyond what it held when paplay ended.
  const std::uintmax_t bytesPerSecond = kRate * 2 * 2;
  const std::uintmax_t enough = CaptureBytesSoFar(folder) + bytesPerSecond * 5 / 2;
  ASSERT_TRUE(record.Await([&] { return CaptureBytesSoFar(folder) >= enough; }, kSoundBound));
  EXPECT_EQ(Count(record.output(), "checksum"), 0u) << "reported before its end";

  record.Signal(SIGINT);
  EXPECT_EQ(record.Wait(kStartBound), 1) << record.error();
  const std::vector<std::string> live = RecordLines(record.output());
  ASSERT_EQ(live.size(), 1u) << record.output();
  EXPECT_NE(live[0].find(": ID 03, $0200-$0204, 5 bytes, checksum bad, Micro Ade text, incomplete"),
            std::string::npos)
      << live[0];
  EXPECT_NE(record.output().find(": record incomplete"), std::string::npos) << record.output();
  // Why nothing was dumped, in dump's words for the saved capture.
  const ProgramResult dump = RunTool({kTape, "dump", "-d", folder / "dumps", folder / "capture.wav"});
  EXPECT_EQ(dump.exitStatus, 1);
  EXPECT_NE(dump.standardError.find(": record ID 03 $0200-$0204 breaks off at "), std::string::npos)
      << dump.standardError;
  EXPECT_NE(record.error().find(dump.standardError), std::string::npos) << record.error();

  // The header was completed: libsndfile's frame count is the file's.
  tape::SoundFile capture = tape::SoundFile::Open(folder / "capture.wav");
  const auto size = std::filesystem::file_size(folder / "capture.wav");
  EXPECT_EQ(44 + capture.frames() * capture.channels() * 2, static_cast<std::int64_t>(size));
  EXPECT_GE(capture.seconds(), 2.5);
  EXPECT_EQ(RecordLines(InfoOf(folder / "capture.wav")), live);
  EXPECT_FALSE(Exists(folder / "dumps/capture.bin"));
}

// The lines of a program's output, a string each.
std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = output.find('\n', start);
    lines.push_back(output.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// What record says on standard error once the capture has ended: all but
// its first line and the length it recorded.
std::vector<std::string> SaidAtTheEnd(const std::string& error) {
  static const std::regex kRecorded(R"(.*: \d+:\d\d\.\d recorded, \d+ records?)");
  std::vector<std::string> lines;
  for (const std::string& line : Lines(error)) {
    if (line.rfind("vellmor-tape: recording from ", 0) == 0 || std::regex_match(line, kRecorded)) continue;
    lines.push_back(line);
  }
  return lines;
}

// One account of a tape: what record says at its end (faults, notes, the
// dumps it writes) and its status are what dump says of the saved capture,
// line for line. A good record, a copy of it with a bad checksum (a note)
// and a record running past $FFFF (a fault: never told good, never dumped,
// status 1).
TEST(LiveSound, RecordEndsWithTheAccountDumpGivesOfItsCapture) {
  const TempFolder folder;
  RecordingPlan plan;
  plan.speed = tape::TapeSpeed::Hypertape3;
  const TapeRecord good{0x01, 0x0200, TextBytes('A')};
  TapeRecord damagedCopy = good;
  damagedCopy.checksumOff = true;
  plan.records = {good, damagedCopy, {0x02, 0xFFF8, TextBytes('B')}};
  WriteRecording(folder / "played.wav", plan);
  Recorder recorder(folder);
  LiveProcess& record = recorder.process();
  ASSERT_TRUE(record.AwaitError("recording from", kStartBound)) << record.error();
  LiveProcess player({"paplay", "--device=tape", folder / "played.wav"});
  ASSERT_TRUE(record.AwaitOutput("$FFF8", kSoundBound)) << record.output() << record.error();
  EXPECT_EQ(player.Wait(kSoundBound), 0) << player.error();
  record.Signal(SIGINT);
  EXPECT_EQ(record.Wait(kStartBound), 1) << record.output() << record.error();
  EXPECT_EQ(record.output().find("$FFF8-"), std::string::npos) << "told as a record:\n" << record.output();
  EXPECT_NE(record.output().find(": ID 02 $FFF8 (10 bytes): record runs past $FFFF\n"), std::string::npos)
      << record.output();
  EXPECT_EQ(ReadFile(folder / "dumps/capture.bin"), AsString(good.data)) << record.error();
  EXPECT_FALSE(Exists(folder / "dumps/capture-02.bin"));

  const ProgramResult dump = RunTool({kTape, "dump", "-d", folder / "dumps", folder / "capture.wav"});
  EXPECT_EQ(dump.exitStatus, 1);
  EXPECT_EQ(RunTool({kTape, "info", folder / "capture.wav"}).exitStatus, 1);
  EXPECT_NE(dump.standardError.find(": ID 02 $FFF8 (10 bytes): record runs past $FFFF\n"), std::string::npos)
      << dump.standardError;
  EXPECT_NE(dump.standardError.find(": ID 01 $0200-$0209: damaged copy, another copy read well\n"),
            std::string::npos)
      << dump.standardError;
  EXPECT_EQ(SaidAtTheEnd(record.error()), Lines(dump.standardError));
}

// A record of three bytes, ID `id` at $0200, played once `record` has
// started capturing; the player, still playing.
std::unique_ptr<LiveProcess> PlayShortRecord(const TempFolder& folder, std::uint8_t id,
                                             LiveProcess& record) {
  RecordingPlan plan;
  plan.records = {{id, 0x0200, kShortRecord}};
  WriteRecording(folder / "played.wav", plan);
  if (!record.AwaitError("recording from", kStartBound)) return nullptr;
  return std::make_unique<LiveProcess>(
      std::vector<std::string>{"paplay", "--device=tape", folder / "played.wav"});
}

const std::vector<std::string> kUntilSilence = {"--stop-after-silence", "1", "--seconds", "60"};

TEST(LiveSound, StopsAfterSilenceAndAfterSeconds) {
  const TempFolder folder;
  Recorder recorder(folder, kUntilSilence);
  LiveProcess& record = recorder.process();
  const auto player = PlayShortRecord(folder, 0x09, record);
  ASSERT_NE(player, nullptr) << record.error();
  EXPECT_EQ(record.Wait(kSoundBound), 0) << record.error();
  EXPECT_EQ(Count(record.output(), "checksum good"), 1u);

  const TempFolder other;
  Recorder timed(other, {"--seconds", "0.5", "-q"});
  EXPECT_EQ(timed.process().Wait(kStartBound), 1);
  // Quiet, as dump -q of the capture: only why the status is 1.
  EXPECT_EQ(timed.process().error(), "vellmor-tape: " + (other / "capture.wav") + ": no KIM-1 record found\n");
  EXPECT_DOUBLE_EQ(tape::SoundFile::Open(other / "capture.wav").seconds(), 0.5);
}

// The command that runs what follows it in a private mount namespace, or
// why there is none. unshare makes every mount of the new namespace private
// by default. A chroot cannot change its root's propagation, so there the
// namespace keeps it as it is: safe only where the folder's own mount is
// private already, so that nothing mounted below it can show outside.
struct MountNamespace {
  std::vector<std::string> command;  // empty when there is none
  std::string missing;
};

MountNamespace PrivateMountNamespace(const std::string& folder) {
  MountNamespace result{{"/usr/bin/unshare", "-m"}, {}};
  const ProgramResult usual = RunTool({"/usr/bin/unshare", "-m", "true"});
  if (usual.exitStatus == 0) return result;
  const std::string propagation =
      RunTool({"/usr/bin/findmnt", "-n", "-o", "PROPAGATION", "-T", folder}).standardOutput;
  result.command.insert(result.command.end(), {"--propagation", "unchanged"});
  std::vector<std::string> probe = result.command;
  probe.push_back("true");
  if (propagation == "private\n" && RunTool(probe).exitStatus == 0) return result;
  result.command.clear();
  result.missing = "no private mount namespace here: unshare -m failed (" +
                   usual.standardError.substr(0, usual.standardError.find('\n')) +
                   "; it needs root), and the folder's mount propagation is \"" +
                   propagation.substr(0, propagation.find('\n')) +
                   "\", not private, so a namespace that keeps it could leak the mount";
  return result;
}

// A -d folder that takes no file is said before the capture starts (as
// root, whom a folder's mode does not stop, it is mounted read-only in a
// private mount namespace).
TEST(LiveSound, ReadOnlyDumpFolderIsSaidBeforeTheCapture) {
  const TempFolder folder;
  folder.MakeFolder("dumps");
  const std::vector<std::string> record = Recorder::Arguments(folder, {});
  std::vector<std::string> arguments;
  if (::geteuid() == 0) {
    const MountNamespace namespaced = PrivateMountNamespace(folder.path());
    if (namespaced.command.empty()) GTEST_SKIP() << namespaced.missing;
    arguments = namespaced.command;
    arguments.insert(arguments.end(),
                     {"/bin/bash", "-c",
                      "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" || exit 125; "
                      "exec \"$@\"",
                      folder / "dumps"});
  } else {
    std::filesystem::permissions(folder / "dumps", std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::owner_exec);
  }
  arguments.insert(arguments.end(), record.begin(), record.end());
  LiveProcess capture(arguments);
  EXPECT_EQ(capture.Wait(kStartBound), 1);
  EXPECT_EQ(capture.error(), "vellmor-tape: " + (folder / "dumps") + ": Access denied\n");
  EXPECT_FALSE(Exists(folder / "capture.wav"));
}

// Standard output on a full disk: the reason is the write's, never the
// "Success" of a later look at errno.
TEST(LiveSound, FullStandardOutputSaysWhy) {
  const TempFolder folder;
  std::vector<std::string> arguments = {"/bin/bash", "-c", "exec \"$@\" > /dev/full", "record"};
  const std::vector<std::string> record = Recorder::Arguments(folder, kUntilSilence);
  arguments.insert(arguments.end(), record.begin(), record.end());
  LiveProcess capture(arguments);
  const auto player = PlayShortRecord(folder, 0x06, capture);
  ASSERT_NE(player, nullptr) << capture.error();
  EXPECT_EQ(capture.Wait(kSoundBound), 1) << capture.error();
  EXPECT_NE(capture.error().find("vellmor-tape: standard output: Disk full\n"), std::string::npos)
      << capture.error();
  EXPECT_EQ(capture.error().find("Success"), std::string::npos) << capture.error();
  EXPECT_EQ(ReadFile(folder / "dumps/capture.bin"), AsString(kShortRecord));
}

TEST(LiveSound, UnknownDeviceIsNamed) {
  const TempFolder folder;
  Recorder record(folder, {"--device", "no such deck"});
  EXPECT_EQ(record.process().Wait(kStartBound), 1);
  EXPECT_EQ(record.process().error(), "vellmor-tape: no sound input device named 'no such deck'\n");
  EXPECT_FALSE(Exists(folder / "capture.wav"));
}

TEST(LiveSound, DevicesListsTheServersDefaults) {
  const ProgramResult result = RunTool({kTape, "devices"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
  EXPECT_NE(result.standardOutput.find("Input devices:\n"), std::string::npos);
  EXPECT_NE(result.standardOutput.find("  * default (ALSA, "), std::string::npos)
      << result.standardOutput;
}

// On a terminal, record draws the elapsed time and the level meter over one
// line of standard error and clears it before any other line; when standard
// error is not a terminal, neither shows.
TEST(LiveSound, RecordShowsItsMeterOnATerminalOnly) {
  const TempFolder folder;
  const auto record = [&](const std::string& name) {
    return std::vector<std::string>{kTape, "record", "-o", folder / name, "--seconds", "1.5"};
  };
  LiveProcess terminal(OnTerminal(record("seen.wav")));
  EXPECT_EQ(terminal.Wait(kSoundBound), 1) << Visible(terminal.output());
  // Only the null sink's silence comes in: the meter reads nothing.
  static const std::regex kMeter("\r  0:0[01]\\.\\d  \\[-{30}\\] -inf dB\x1b\\[K");
  EXPECT_TRUE(std::regex_search(terminal.output(), kMeter)) << Visible(terminal.output());
  EXPECT_NE(terminal.output().find("\x1b[K\r\x1b[K" + (folder / "seen.wav") + ": 0:01.5 recorded, 0 records\r\n"),
            std::string::npos)
      << Visible(terminal.output());

  LiveProcess piped(record("unseen.wav"));
  EXPECT_EQ(piped.Wait(kSoundBound), 1);
  const std::string target = folder / "unseen.wav";
  EXPECT_EQ(piped.error(), "vellmor-tape: recording from default (2 channels) to " + target +
                               "; Ctrl-C stops\n" + target + ": 0:01.5 recorded, 0 records\n" +
                               "vellmor-tape: " + target + ": no KIM-1 record found\n");
  EXPECT_EQ(piped.output(), "");
}

// The same for play's progress: the time played, of the whole, and a bar.
TEST(LiveSound, PlayShowsItsProgressOnATerminalOnly) {
  const TempFolder folder;
  folder.Write("source.bin", AsString(TextBytes('T')));
  const std::vector<std::string> play = {kTape, "play", "--hypertape", "6", "--address", "0200",
                                         folder / "source.bin"};
  LiveProcess terminal(OnTerminal(play));
  EXPECT_EQ(terminal.Wait(kSoundBound), 0) << Visible(terminal.output());
  static const std::regex kProgress("\r  (\\d:\\d\\d\\.\\d) / (\\d:\\d\\d\\.\\d)  \\[[#-]{30}\\]\x1b\\[K");
  const std::string& shown = terminal.output();
  std::size_t drawn = 0;
  std::set<std::string> totals;
  for (auto match = std::sregex_iterator(shown.begin(), shown.end(), kProgress);
       match != std::sregex_iterator(); ++match) {
    ++drawn;
    totals.insert((*match)[2]);
    EXPECT_LE((*match)[1].str(), (*match)[2].str());
  }
  EXPECT_GE(drawn, 1u) << Visible(shown);
  EXPECT_EQ(totals.size(), 1u) << Visible(shown);
  EXPECT_NE(shown.find("\r\x1b[K" + (folder / "source.bin") + ": ID 01 $0200-$0209, 10 bytes"),
            std::string::npos)
      << Visible(shown);

  LiveProcess piped(play);
  EXPECT_EQ(piped.Wait(kSoundBound), 0);
  EXPECT_EQ(piped.error(), "vellmor-tape: playing " + (folder / "source.bin") +
                               " to default; Ctrl-C stops\n" + (folder / "source.bin") +
                               ": ID 01 $0200-$0209, 10 bytes, Micro Ade text, Hypertape 6x, "
                               "44100 Hz -> default\n");
}

// The disk fills up mid-capture (a small file system of its own, in a
// private mount namespace, root only), or the file outgrows the size limit
// of the process: the message names the file and the reason, the status is
// 1, and what was written so far is kept as a valid WAV, nothing else left
// behind.
struct WriteFailureCase {
  const char* name;
  bool diskFull;  // else the file size limit
  std::string reason;
};

void PrintTo(const WriteFailureCase& failure, std::ostream* out) { *out << failure.name; }

class WriteFailureMidCapture : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(WriteFailureMidCapture, KeepsWhatWasWritten) {
  const WriteFailureCase& failure = GetParam();
  const TempFolder folder;
  folder.MakeFolder("small");
  folder.MakeFolder("kept");
  const std::string target = folder / "small/capture.wav";
  // Thirty seconds would take 5 MB: far past either limit.
  const std::vector<std::string> record = {kTape, "record", "-o", target, "--seconds", "30"};
  std::vector<std::string> arguments;
  if (failure.diskFull) {
    const MountNamespace namespaced = PrivateMountNamespace(folder.path());
    if (namespaced.command.empty()) GTEST_SKIP() << namespaced.missing;
    // The small file system ends with its namespace: its files are copied out first.
    arguments = namespaced.command;
    arguments.insert(arguments.end(),
                     {"/bin/bash", "-c",
                      "mount -t tmpfs -o size=128k vellmor-test \"$1\" || exit 125; shift; "
                      "status=0; \"$@\" || status=$?; cp -a \"$0/small/.\" \"$0/kept/\"; exit $status",
                      folder.path(), folder / "small"});
  } else {
    // 128 blocks of 1 KiB; the signal ignored, so that the write fails instead.
    arguments = {"/bin/bash", "-c", "ulimit -f 128; trap '' XFSZ; \"$@\"; status=$?; "
                 "cp -a \"$0/small/.\" \"$0/kept/\"; exit $status", folder.path()};
  }
  arguments.insert(arguments.end(), record.begin(), record.end());
  LiveProcess capture(arguments);
  ASSERT_EQ(capture.Wait(kSoundBound), 1) << capture.error();
  EXPECT_NE(capture.error().find("vellmor-tape: capture stopped: " + target + ": " + failure.reason + "\n"),
            std::string::npos)
      << capture.error();

  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "kept")) {
    left.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(left, std::vector<std::string>{"capture.wav"});
  const std::string kept = folder / "kept/capture.wav";
  tape::SoundFile wav = tape::SoundFile::Open(kept);
  EXPECT_GT(wav.frames(), 0);
  EXPECT_EQ(44 + wav.frames() * wav.channels() * 2,
            static_cast<std::int64_t>(std::filesystem::file_size(kept)));
}

INSTANTIATE_TEST_SUITE_P(
    LiveSound, WriteFailureMidCapture,
    ::testing::Values(WriteFailureCase{"FileSizeLimit", false, "File too large"},
                      WriteFailureCase{"DiskFull", true, "Disk full"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a server: one line of our own (no ALSA or JACK chatter), status 1,
// at once. The server of its own that this test starts and stops is the
// device that goes away mid-capture.
class NoServer : public ::testing::Test {
 protected:
  NoServer() {
    folder_.MakeFolder("runtime");
    // A client of a desktop may start a server of its own; not here.
    folder_.Write("client.conf", "autospawn = no\n");
    environment_ = {"XDG_RUNTIME_DIR=" + (folder_ / "runtime"),
                    "PULSE_CLIENTCONFIG=" + (folder_ / "client.conf")};
  }

  TempFolder folder_;
  std::vector<std::string> environment_;
};

TEST_F(NoServer, EachCommandSaysSoAtOnce) {
  folder_.Write("source.bin", AsString(TextBytes('A')));
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{kTape, "devices"}, "no sound device found (is a sound server running?)"},
      {{kTape, "record", "-o", folder_ / "x.wav"},
       "no sound input device found (is a sound server running?)"},
      {{kTape, "play", "--address", "0200", folder_ / "source.bin"},
       "no sound output device found (is a sound server running?)"},
  };
  for (const Case& call : cases) {
    LiveProcess process(call.arguments, environment_);
    EXPECT_EQ(process.Wait(5s), 1) << call.arguments[1];
    EXPECT_EQ(process.error(), "vellmor-tape: " + call.message + "\n");
    EXPECT_EQ(process.output(), "");
  }
  EXPECT_FALSE(Exists(folder_ / "x.wav"));
}

TEST_F(NoServer, ServerGoneMidCaptureKeepsTheCaptureSoFar) {
  const std::string server = folder_ / "server";
  ASSERT_EQ(RunTool({"/bin/bash", kFixture, "start", server}).exitStatus, 0);
  const std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + server + "/runtime",
                                                environment_[1]};
  LiveProcess record({kTape, "record", "-o", folder_ / "x.wav"}, environment);
  ASSERT_TRUE(record.AwaitError("recording from", kStartBound)) << record.error();
  ASSERT_EQ(RunTool({"/bin/bash", kFixture, "stop", server}).exitStatus, 0);
  EXPECT_EQ(record.Wait(kStartBound), 1);
  EXPECT_NE(record.error().find(
                "vellmor-tape: the sound device stopped delivering sound; the capture so far is "
                "kept\n"),
            std::string::npos)
      << record.error();
  EXPECT_EQ(record.error().find("Expression"), std::string::npos) << record.error();
  EXPECT_GT(tape::SoundFile::Open(folder_ / "x.wav").frames(), 0);
}

}  // namespace
}  // namespace vellmor::testing
