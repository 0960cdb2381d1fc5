// SPDX-License-Identifier: MIT
#include "sound_system.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vellmor::audio {
namespace {

// Both take the message and drop it: on a machine without a card, ALSA has
// some eighty lines to say while PortAudio enumerates, and JACK complains
// when no JACK server runs; none of it helps the user.
void IgnoreAlsaError(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                     const char* /*format*/, ...) {}
void IgnoreJackMessage(const char* /*message*/) {}

// std::tolower is undefined for negative values, which a plain char from a non-ASCII name can be,
// so each byte goes through unsigned char.
std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return text;
}

// A device with channels both ways serves either direction.
bool Serves(const SoundDevice& device, Direction direction) {
  return direction == Direction::Input ? device.inputChannels > 0 : device.outputChannels > 0;
}

const char* DirectionWord(Direction direction) {
  return direction == Direction::Input ? "input" : "output";
}

}  // namespace

void SilenceSoundLibraries() {
  // A JACK client would otherwise try to start jackd, which on a desktop
  // without JACK only costs time and prints more.
  ::setenv("JACK_NO_START_SERVER", "1", 0);
  // These handlers hold for the whole process and stay in place after a SoundSystem is gone.
  snd_lib_error_set_handler(&IgnoreAlsaError);
  jack_set_error_function(&IgnoreJackMessage);
  jack_set_info_function(&IgnoreJackMessage);
}

// paUnanticipatedHostError only says that the host API failed, so the host's own text is
// preferred. When that is missing or empty, PortAudio's general words for the code are used.
std::string SoundErrorText(int paError) {
  if (paError == paUnanticipatedHostError) {
    const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
    if (host != nullptr && host->errorText != nullptr && host->errorText[0] != '\0') {
      return host->errorText;
    }
  }
  return Pa_GetErrorText(paError);
}

SoundSystem::SoundSystem() {
  SilenceSoundLibraries();
  // Starting PortAudio probes the devices, so the libraries must be silenced before this call. If
  // it fails, the constructor throws and the destructor never runs, which keeps Pa_Terminate
  // paired with a successful start.
  const PaError error = Pa_Initialize();
  if (error != paNoError) {
    throw SoundFailure("the sound system cannot start: " + SoundErrorText(error));
  }
}

SoundSystem::~SoundSystem() { (void)Pa_Terminate(); }

std::vector<SoundDevice> SoundSystem::Devices() const {
  std::vector<SoundDevice> devices;
  // A negative count is an error code: the loop below then never runs and the list comes back
  // empty.
  const int count = Pa_GetDeviceCount();
  // Without a default device this is paNoDevice, a negative number that matches no index in the
  // loop, so no device gets marked.
  const PaDeviceIndex defaultInput = Pa_GetDefaultInputDevice();
  const PaDeviceIndex defaultOutput = Pa_GetDefaultOutputDevice();
  for (int index = 0; index < count; ++index) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    // A skipped device leaves a gap, so a place in the returned list can differ from PortAudio's
    // number; device.index holds the latter.
    if (info == nullptr) continue;
    SoundDevice device;
    device.index = index;
    // The text belongs to PortAudio and lasts only until Pa_Terminate, so it is copied.
    device.name = info->name != nullptr ? info->name : "";
    const PaHostApiInfo* host = Pa_GetHostApiInfo(info->hostApi);
    device.host = host != nullptr && host->name != nullptr ? host->name : "";
    device.inputChannels = info->maxInputChannels;
    device.outputChannels = info->maxOutputChannels;
    device.defaultRate = info->defaultSampleRate;
    device.defaultInput = index == defaultInput;
    device.defaultOutput = index == defaultOutput;
    devices.push_back(std::move(device));
  }
  return devices;
}

SoundDevice SoundSystem::Find(Direction direction, const std::string& name) const {
  const std::vector<SoundDevice> devices = Devices();
  // Checked before the name is looked at, so a machine with outputs only gets this message for any
  // input asked for, not one about a wrong name.
  if (std::none_of(devices.begin(), devices.end(),
                   [&](const SoundDevice& device) { return Serves(device, direction); })) {
    throw SoundFailure(std::string("no sound ") + DirectionWord(direction) +
                       " device found (is a sound server running?)");
  }
  if (name.empty()) {
    for (const SoundDevice& device : devices) {
      const bool isDefault =
          direction == Direction::Input ? device.defaultInput : device.defaultOutput;
      if (isDefault && Serves(device, direction)) return device;
    }
    throw SoundFailure(std::string("no default sound ") + DirectionWord(direction) +
                       " device: give --device");
  }
  // Exact names go first: with devices "USB" and "USB 2", asking for "USB" gets the first one
  // instead of an ambiguity. Where several share the name, the lowest index wins.
  for (const SoundDevice& device : devices) {
    if (device.name == name && Serves(device, direction)) return device;
  }
  std::vector<const SoundDevice*> partial;
  for (const SoundDevice& device : devices) {
    if (Serves(device, direction) && Lowered(device.name).find(Lowered(name)) != std::string::npos) {
      partial.push_back(&device);
    }
  }
  // The pointers lead into the local list, so the device is returned as a copy.
  if (partial.size() == 1) return *partial.front();
  if (partial.empty()) {
    throw SoundFailure(std::string("no sound ") + DirectionWord(direction) + " device named '" +
                       name + "'");
  }
  // At least two devices match here, so partial[0] and partial[1] exist; from three on, dots stand
  // for the rest.
  throw SoundFailure("'" + name + "' names " + std::to_string(partial.size()) + " " +
                     DirectionWord(direction) + " devices: '" + partial[0]->name + "', '" +
                     partial[1]->name + "'" + (partial.size() > 2 ? "..." : ""));
}

}  // namespace vellmor::audio
