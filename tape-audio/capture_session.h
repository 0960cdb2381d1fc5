// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "lost_sound.h"
#include "record.h"
#include "sound_system.h"
#include "tape_file.h"
#include "write_behind.h"

namespace vellmor::audio {

// A capture from a cassette deck, as the command line and the window run it.
struct CaptureSettings {
  std::string device;  // empty: the default input; else matched by name
  int sampleRate = 44100;
  tape::Channel channel = tape::Channel::Mix;
  std::optional<double> seconds;           // stop after this long
  std::optional<double> stopAfterSilence;  // stop after this much silence after a record
  std::string wavPath;                     // where the capture is kept
  std::string originName;                  // the records' origin
  // How much sound may wait in memory for a disk that stalls before what
  // comes is decoded but not saved (10 MB at 44,100 Hz in stereo).
  double writeBehindSeconds = 60.0;
};

// What a capture tells as it goes, on the capturing thread.
class CaptureListener {
 public:
  virtual ~CaptureListener() = default;
  // The first sound has come in: from here on, nothing played is missed.
  virtual void Started(const SoundDevice& /*device*/, int /*channels*/) {}
  // The loudest sample of the last tenth of a second (0 to 1), and the
  // time captured so far.
  virtual void Level(double /*peak*/, double /*seconds*/) {}
  // Each record the moment it has ended (a torn one at the end).
  virtual void RecordRead(const tape::Record& /*record*/) {}
  virtual void FaultFound(const tape::Fault& /*fault*/) {}
  // Each stretch of sound lost (or not saved), the moment it is known.
  virtual void SoundLost(const LostSound& /*lost*/) {}
};

enum class CaptureEnd {
  Stopped,       // asked to stop (Ctrl-C, the Stop button)
  TimeUp,        // the seconds asked for
  Silence,       // silence after a record
  DeviceFailed,  // the device (or its server) went away
  WriteFailed,   // the capture could not be written on
};

struct CaptureOutcome {
  CaptureEnd end = CaptureEnd::Stopped;
  std::string failure;  // DeviceFailed, WriteFailed: what happened
  std::vector<tape::Record> records;
  std::vector<tape::Fault> faults;
  std::vector<LostSound> losses;  // by their time in the capture
  double seconds = 0.0;           // captured (and kept)
  std::size_t droppedFrames = 0;  // lost when the machine fell behind
  std::size_t overflows = 0;      // times the device lost sound
  bool saved = false;             // the WAV is at wavPath
  std::string saveFailure;        // why not
  double decodeSeconds = 0.0;     // processor time the decoder took, for benchmarks
};

// A sound below this peak is silence: a deck's hiss stays well under it.
inline constexpr double kSilencePeak = 0.03;

// Where a capture's sound comes from: the sound card (LiveCapture), or a
// stand-in that benchmarks feed as fast as it goes.
class SoundSource {
 public:
  virtual ~SoundSource() = default;
  [[nodiscard]] virtual int channels() const = 0;
  // Interleaved frames, waiting up to `wait` for the first; none at the end
  // of a stand-in. Throws SoundFailure when the device has gone.
  virtual void Read(std::vector<float>& interleaved, std::chrono::milliseconds wait) = 0;
  [[nodiscard]] virtual std::size_t droppedFrames() const = 0;
  // Times the device itself lost sound (the machine too slow to take it).
  [[nodiscard]] virtual std::size_t overflows() const { return 0; }
  // No more sound will come (a stand-in that ran out): the capture ends as
  // if stopped.
  [[nodiscard]] virtual bool exhausted() const { return false; }
  // Real time: the sound goes on whether it is read or not, so the capture
  // may never wait for the disk. A stand-in that is not loses nothing by
  // waiting.
  [[nodiscard]] virtual bool live() const { return false; }
  // The stretches lost so far, in frames of what Read handed out.
  virtual void TakeLosses(std::vector<LostFrames>& /*losses*/) {}
  // No more will be read; TakeLosses then gives the rest.
  virtual void Stop() {}
};

// Captures until `stop` turns true or a limit of the settings is reached,
// decoding the sound as it arrives and keeping it as a WAV. Throws
// SoundFailure when no capture can start (no server, no device, a rate
// refused) and IoFailure when the WAV cannot be created; once it runs, every
// trouble ends it with what was captured kept.
[[nodiscard]] CaptureOutcome Capture(const CaptureSettings& settings, CaptureListener& listener,
                                     const std::atomic<bool>& stop);

// The same from any source; `device` is what the listener is told it
// records from, and `settings.device` is not looked at.
[[nodiscard]] CaptureOutcome CaptureFrom(SoundSource& source, const SoundDevice& device,
                                         const CaptureSettings& settings,
                                         CaptureListener& listener, const std::atomic<bool>& stop);

// The same into any store, `settings.wavPath` not looked at: the outcome is
// not `saved`, and its `seconds` are what the store was given.
[[nodiscard]] CaptureOutcome CaptureInto(SoundSource& source, FrameStore& store,
                                         const SoundDevice& device,
                                         const CaptureSettings& settings,
                                         CaptureListener& listener, const std::atomic<bool>& stop);

// The capture read as a tape, as opening its saved WAV reads it (copies,
// repairs, records past $FFFF: tape::TapeOfCapture), with each stretch of
// sound it lost a fault in its place in time: what `record` and the
// recording dialog tell once the capture has ended.
[[nodiscard]] tape::Tape CapturedTape(const CaptureOutcome& outcome, const CaptureSettings& settings,
                                      const tape::TapeReadOptions& options);


}  // namespace vellmor::audio
