// SPDX-License-Identifier: MIT
#pragma once

#include <sndfile.h>

#include <memory>
#include <string>

namespace vellmor::testing {

// A sound file libsndfile writes, as another program would; closed (and so
// complete) when it goes.
using WrittenSound = std::unique_ptr<SNDFILE, int (*)(SNDFILE*)>;

// `format` is libsndfile's container | encoding. Throws std::runtime_error
// with libsndfile's reason when it cannot.
[[nodiscard]] WrittenSound CreateSoundFile(const std::string& path, int sampleRate, int channels,
                                           int format);

}  // namespace vellmor::testing
