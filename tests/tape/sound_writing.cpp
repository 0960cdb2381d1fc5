// SPDX-License-Identifier: MIT
#include "sound_writing.h"

#include <stdexcept>

namespace vellmor::testing {

// Opens a sound file for writing; the returned handle closes it through sf_close. A failed open
// leaves no handle, so sf_strerror takes null.
WrittenSound CreateSoundFile(const std::string& path, int sampleRate, int channels, int format) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = format;
  WrittenSound file(sf_open(path.c_str(), SFM_WRITE, &info), &sf_close);
  if (!file) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
  return file;
}

}  // namespace vellmor::testing
