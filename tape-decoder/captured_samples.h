// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A live capture's samples on their way to the decoder and the WAV, the same
// for the sound card (tape-audio) and the page's microphone (web/).
namespace vellmor::tape {

// The samples as a 16-bit WAV keeps them (`stored`), and as a sound file
// reader reads them back (a 16-bit sample s as s / 32768, `heard`): the
// decoder hears exactly what the saved capture holds, so that decoding it
// later gives the very same records.
void QuantizeAsWav(const float* samples, std::size_t count, std::vector<std::int16_t>& stored,
                   std::vector<float>& heard);

}  // namespace vellmor::tape
