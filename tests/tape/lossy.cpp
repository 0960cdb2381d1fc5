// SPDX-License-Identifier: MIT
#include "lossy.h"

#include <sndfile.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vellmor::testing {

// Encodes mono samples as MP3 into a temporary file, decodes that file and returns the decoded
// sound, whose length can differ from the input's. The result is nullopt if libsndfile cannot
// write this format at this rate, or if creating, writing or reopening the file fails.
std::optional<Samples> Mp3RoundTrip(const Samples& samples, int sampleRate, int kbitPerSecond) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  if (sf_format_check(&info) == SF_FALSE) return std::nullopt;
  std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                     "/vellmor-lossy.XXXXXX";
  // mkstemp overwrites the X's in place, so `path` afterwards holds the real name that both
  // sf_open calls and unlink use.
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return std::nullopt;
  ::close(fd);
  std::optional<Samples> result;
  if (SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info)) {
    int mode = SF_BITRATE_MODE_CONSTANT;
    sf_command(out, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    // libsndfile spreads the compression level over MPEG-1's 32 to 320 kbit/s.
    double level = (320.0 - kbitPerSecond) / (320.0 - 32.0);
    // 128 kbit/s gives (320 - 128) / 288, about 0.67; 320 gives 0 and 32 gives 1. Must be set
    // before the first write.
    sf_command(out, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    const bool written =
        sf_write_float(out, samples.data(), static_cast<sf_count_t>(samples.size())) ==
        static_cast<sf_count_t>(samples.size());
    // Closing flushes the encoder's last frames, so it has to precede reopening for reading.
    sf_close(out);
    SF_INFO back{};
    SNDFILE* in = written ? sf_open(path.c_str(), SFM_READ, &back) : nullptr;
    if (in != nullptr && back.channels == 1) {
      Samples decoded(static_cast<std::size_t>(back.frames));
      // Cuts the buffer to the samples actually decoded, which may be fewer than the header's
      // frame count.
      decoded.resize(static_cast<std::size_t>(
          sf_read_float(in, decoded.data(), static_cast<sf_count_t>(decoded.size()))));
      result = std::move(decoded);
    }
    if (in != nullptr) sf_close(in);
  }
  ::unlink(path.c_str());
  return result;
}

}  // namespace vellmor::testing
