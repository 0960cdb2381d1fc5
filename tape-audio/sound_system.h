// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace vellmor::audio {

// Trouble with the sound system or a device, in words the user reads
// ("no sound device found", "the device refuses 96000 Hz", ...).
class SoundFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Direction { Input, Output };

struct SoundDevice {
  int index = -1;  // the sound system's number for it
  std::string name;
  std::string host;  // "ALSA", "JACK Audio Connection Kit", ...
  int inputChannels = 0;
  int outputChannels = 0;
  double defaultRate = 0.0;
  bool defaultInput = false;
  bool defaultOutput = false;
};

// The sound system (PortAudio) while it is needed: opened quietly (the
// chatter of ALSA and JACK while devices are looked for never reaches the
// user), closed when this goes. One at a time per program.
class SoundSystem {
 public:
  SoundSystem();  // throws SoundFailure
  ~SoundSystem();
  SoundSystem(const SoundSystem&) = delete;
  SoundSystem& operator=(const SoundSystem&) = delete;

  [[nodiscard]] std::vector<SoundDevice> Devices() const;

  // The device to use for `direction`: the default when `name` is empty,
  // else the one called exactly so, else the only one whose name contains
  // it (any case). Throws SoundFailure naming what is missing.
  [[nodiscard]] SoundDevice Find(Direction direction, const std::string& name) const;
};

// Keeps the libraries under PortAudio (ALSA, JACK) from writing to standard
// error, and JACK from starting a server of its own. SoundSystem does this
// itself; it is here for tests and for anything that opens them otherwise.
void SilenceSoundLibraries();

// The words for a PortAudio error code (the host's own when it gave some).
[[nodiscard]] std::string SoundErrorText(int paError);

}  // namespace vellmor::audio
