// SPDX-License-Identifier: MIT
#include "any_tape.h"

#include <algorithm>
#include <memory>

#include "input_file.h"
#include "io_failure.h"
#include "sndfile_library.h"
#include "tape_assembly.h"

namespace vellmor::tape {
namespace {

constexpr std::size_t kPeekSize = 4096;

std::string Peek(const std::string& path) {
  InputFile input = InputFile::Open(path);
  std::string head(kPeekSize, '\0');
  std::size_t got = 0;
  while (got < head.size()) {
    const std::size_t more = input.ReadUpTo(reinterpret_cast<std::uint8_t*>(head.data()) + got,
                                            head.size() - got);
    if (more == 0) break;
    got += more;
  }
  input.Close();
  head.resize(got);
  return head;
}

// Only a format with a header of its own counts, not MPEG frames found in a
// file nor headerless samples. The file is known to be a regular one.
bool LibsndfileOpens(const std::string& path) {
  // Without the library no file can be read as sound: the bytes are read as
  // a dump then, as they would be if the library knew no such format.
  const SndfileFunctions* loaded = nullptr;
  try {
    loaded = &Sndfile();
  } catch (const IoFailure&) {
    return false;
  }
  const SndfileFunctions& sndfile = *loaded;
  SF_INFO info{};
  const std::unique_ptr<SNDFILE, decltype(sndfile.close)> handle(
      sndfile.open(path.c_str(), SFM_READ, &info), sndfile.close);
  if (!handle) return false;
  const int major = info.format & SF_FORMAT_TYPEMASK;
  return major != SF_FORMAT_RAW && major != SF_FORMAT_MPEG;
}

// IsRecording() for a file whose start is already read; `head` holds at
// least its first kPeekSize bytes, or all of a shorter file.
bool HeadIsRecording(std::string_view head, const std::string& path) {
  switch (SoundHeadOf(head.substr(0, kPeekSize))) {
    case SoundHead::Container: return true;
    case SoundHead::Undecided: return LibsndfileOpens(path);
    case SoundHead::NotSound:
    // Never handed to libsndfile, whose MPEG reader would talk on standard
    // error about a dump that starts so by chance.
    case SoundHead::MpegAudio: break;
  }
  return false;
}

}  // namespace

bool IsRecording(const std::string& path) { return HeadIsRecording(Peek(path), path); }

RecordingReading DecodeRecording(const std::string& path, const TapeReadOptions& options,
                                 const DecodeProgress& progress) {
  return DecodeSoundFile(path, options.channel, !options.channelChosen, progress);
}

Tape ReadAnyTape(const std::string& path, const TapeReadOptions& options,
                 const DecodeProgress& progress) {
  // The file is opened once: its head tells a recording, and for a dump or
  // a paper tape it is also the start of what is read.
  InputFile input = InputFile::Open(path);
  std::vector<std::uint8_t> head = ReadTapeHead(input);
  const std::string_view headText(reinterpret_cast<const char*>(head.data()), head.size());
  if (!HeadIsRecording(headText, path)) {
    return ReadTapeAfterHead(input, std::move(head), path, options);
  }
  input.Close();
  std::vector<std::uint8_t>().swap(head);  // not held while the sound is decoded
  std::vector<RecordingReading> readings;
  readings.push_back(DecodeRecording(path, options, progress));
  return TapeFromRecordings(std::move(readings), path, options);
}

}  // namespace vellmor::tape
