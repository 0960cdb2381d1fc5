// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "input_file.h"
#include "memory_image.h"
#include "record.h"

namespace vellmor::tape {

// The most a binary dump may hold: all of the KIM-1's memory.
inline constexpr std::size_t kLargestDump = kMemorySize;
// A paper tape spells each byte as two digits and repeats records at will;
// this leaves room for many copies of a full memory.
inline constexpr std::size_t kLargestPaperTape = 16 * 1024 * 1024;

// Why a tape made no image: every record was faulty, or there was none.
inline constexpr const char* kNoRecordRead = "No record on the tape could be read";

struct TapeReadOptions {
  RecordChoice choice = RecordChoice::GoodOnly;  // which records make the image
  // Recordings: the channel to decode; unless `channelChosen`, a stereo
  // recording whose mix gives no good record is tried channel by channel.
  Channel channel = Channel::Mix;
  bool channelChosen = false;
};

// A tape in whatever form it came, read.
struct Tape {
  TapeForm form = TapeForm::BinaryDump;
  std::string file;             // the name as the user gave it
  std::vector<Record> records;  // paper tape: every data record read; dump: none
  std::vector<Fault> faults;
  // Paper tape: the chosen records laid into memory; dump: its bytes, with
  // no address.
  MemoryImage image;
  // Set when the file is too large for its form; nothing else is then read.
  std::string refusal;
  // Recordings: the channel the records come from, what was worth knowing
  // but is no fault (a damaged copy another copy made good), and whether
  // the user cancelled the decoding (nothing is then read).
  Channel channel = Channel::Mix;
  std::vector<Fault> notes;
  bool cancelled = false;
  double seconds = 0.0;  // a recording of one file: how long its sound lasts; else 0
};

// Why a recording reached through standard input is not read: decoding
// takes a file it can go through more than once.
inline constexpr const char* kRecordingNotFromFile =
    "Recordings are read from files only, not from standard input";

// True when `head` starts with the mark of a sound container (WAV, RF64,
// AIFF, FLAC, Ogg, AU, Sony Wave64, CAF). A dump that begins so is a damaged
// sound file far more likely than a program.
[[nodiscard]] bool StartsAsSoundContainer(std::string_view head);

// What the start of a file says of sound in it.
enum class SoundHead {
  NotSound,   // a paper tape or a text dump, whatever else might claim it
  Container,  // a sound container's mark (StartsAsSoundContainer())
  // MPEG audio frames or an ID3 tag: MPEG has no header of its own, so a
  // dump may start so by chance; the command line reads such a file as a
  // dump, a browser's decoder may still make sound of it.
  MpegAudio,
  Undecided,  // only a sound library can tell
};

// Looks at the first 4096 bytes of `head` at most.
[[nodiscard]] SoundHead SoundHeadOf(std::string_view head);

// Decides the form by content: a paper tape first, else a binary dump. A
// recording is told by its sound-file header, which takes libsndfile: see
// ReadAnyTape() in any_tape.h.
[[nodiscard]] TapeForm DetectTapeForm(std::string_view head);

// A tape from bytes already in memory, named `file` in every report; one
// too large for its form is refused as ReadTape() refuses it.
[[nodiscard]] Tape TapeFromBytes(std::string_view bytes, const std::string& file,
                                 TapeReadOptions options = {});

// The start of an opened file, as much as ReadTape() looks at to tell the
// forms apart: all of a dump that fits and one byte more. Throws IoFailure.
[[nodiscard]] std::vector<std::uint8_t> ReadTapeHead(InputFile& input);

// ReadTape() for a file whose `head` ReadTapeHead() read already, so that a
// caller that looked at the head first does not open the file twice.
[[nodiscard]] Tape ReadTapeAfterHead(InputFile& input, std::vector<std::uint8_t> head,
                                     const std::string& file, TapeReadOptions options = {});

// Reads an opened file (a regular file or standard input) to its end, within
// the bounds of its form, and closes it; a sound file is refused with
// kRecordingNotFromFile. Throws IoFailure.
[[nodiscard]] Tape ReadTape(InputFile& input, const std::string& file,
                            TapeReadOptions options = {});
// Opens `path` as a dump is opened (regular files only) and reads it.
[[nodiscard]] Tape ReadTape(const std::string& path, TapeReadOptions options = {});

}  // namespace vellmor::tape
