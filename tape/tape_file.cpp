// SPDX-License-Identifier: MIT
#include "tape_file.h"

#include <algorithm>
#include <array>
#include <optional>

#include "paper_tape.h"
#include "tape_assembly.h"
#include "tape_text.h"

namespace vellmor::tape {
namespace {

// Enough of the start to tell the forms apart, all of a dump that fits, and
// one byte more to see a dump that does not.
constexpr std::size_t kHeadSize = kLargestDump + 1;

std::string TooLargeReason(std::size_t limit) {
  return "Larger than " + std::to_string(limit) + " bytes";
}

// A Micro Ade dump whose first line (from offset 3, after the mark and two
// bytes of the editor's) is a comment such as ";123456 ..." starts as a
// paper tape does.
bool StartsAsMicroAdeLine(std::string_view text) {
  return text.size() > 3 && text[0] == '\r' && text[3] == ';';
}

// Such a text is a dump when it does not read as a paper tape and fits a
// dump; anything else that starts as a paper tape is one, damaged or not.
std::optional<Tape> PaperTape(std::string_view text, const std::string& file,
                              const TapeReadOptions& options) {
  PaperTapeReading reading = ReadPaperTape(text, file);
  if (!ReadsAsPaperTape(reading) && StartsAsMicroAdeLine(text) && text.size() <= kLargestDump) {
    return std::nullopt;
  }
  return TapeFromPaperTape(std::move(reading), file, options);
}

Tape BinaryDump(std::string_view bytes, const std::string& file) {
  Tape tape;
  tape.form = TapeForm::BinaryDump;
  tape.file = file;
  if (bytes.size() > kLargestDump) {
    tape.refusal = TooLargeReason(kLargestDump);
  } else {
    tape.image.bytes.assign(bytes.begin(), bytes.end());
  }
  return tape;
}

Tape Refused(TapeForm form, const std::string& file, std::size_t limit) {
  Tape tape;
  tape.form = form;
  tape.file = file;
  tape.refusal = TooLargeReason(limit);
  return tape;
}

// Reads on until `bytes` holds `limit` bytes or the file ends. Asking for one
// byte more than a form may hold tells a file that is too large without
// reading a byte that would then be lost.
// The room grows with what arrives, so that a small paper tape does not
// cost the memory of the largest one.
void ReadUpTo(InputFile& input, std::vector<std::uint8_t>& bytes, std::size_t limit) {
  while (bytes.size() < limit) {
    const std::size_t had = bytes.size();
    const std::size_t wanted = std::min(limit, std::max(had * 2, kHeadSize)) - had;
    bytes.resize(had + wanted);
    const std::size_t got = input.ReadUpTo(bytes.data() + had, wanted);
    bytes.resize(had + got);
    if (got < wanted) return;  // the end of the file
  }
}

std::string_view AsText(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

bool StartsAsSoundContainer(std::string_view head) {
  static constexpr std::array<const char*, 10> kMarks = {
      "RIFF", "RIFX", "RF64", "FORM", "fLaC", "OggS", ".snd", "dns.", "riff", "caff"};
  return std::any_of(kMarks.begin(), kMarks.end(), [&](const char* mark) {
    return head.size() >= 4 && head.compare(0, 4, mark) == 0;
  });
}

SoundHead SoundHeadOf(std::string_view head) {
  head = head.substr(0, 4096);
  if (LooksLikePaperTape(head)) return SoundHead::NotSound;
  if (StartsAsSoundContainer(head)) return SoundHead::Container;
  if (DetectTapeKind(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()) !=
      TapeKind::NotText) {
    return SoundHead::NotSound;
  }
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
  if (head.size() >= 3 && head.compare(0, 3, "ID3") == 0) return SoundHead::MpegAudio;
  if (head.size() >= 2 && byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0) return SoundHead::MpegAudio;
  return SoundHead::Undecided;
}

TapeForm DetectTapeForm(std::string_view head) {
  if (LooksLikePaperTape(head)) return TapeForm::PaperTape;
  return TapeForm::BinaryDump;
}

Tape TapeFromBytes(std::string_view bytes, const std::string& file, TapeReadOptions options) {
  switch (DetectTapeForm(bytes)) {
    case TapeForm::PaperTape:
      if (bytes.size() > kLargestPaperTape) {
        return Refused(TapeForm::PaperTape, file, kLargestPaperTape);
      }
      if (std::optional<Tape> tape = PaperTape(bytes, file, options)) return std::move(*tape);
      break;
    case TapeForm::Recording:
    case TapeForm::BinaryDump:
      break;
  }
  return BinaryDump(bytes, file);
}

std::vector<std::uint8_t> ReadTapeHead(InputFile& input) {
  std::vector<std::uint8_t> head;
  ReadUpTo(input, head, kHeadSize);
  return head;
}

Tape ReadTape(InputFile& input, const std::string& file, TapeReadOptions options) {
  return ReadTapeAfterHead(input, ReadTapeHead(input), file, options);
}

Tape ReadTapeAfterHead(InputFile& input, std::vector<std::uint8_t> head, const std::string& file,
                       TapeReadOptions options) {
  std::vector<std::uint8_t> bytes = std::move(head);
  const TapeForm form = DetectTapeForm(AsText(bytes));
  if (form == TapeForm::PaperTape && bytes.size() == kHeadSize) {
    ReadUpTo(input, bytes, kLargestPaperTape + 1);
  }
  input.Close();
  if (form == TapeForm::PaperTape) {
    if (bytes.size() > kLargestPaperTape) return Refused(form, file, kLargestPaperTape);
    if (std::optional<Tape> tape = PaperTape(AsText(bytes), file, options)) return std::move(*tape);
  }
  if (StartsAsSoundContainer(AsText(bytes))) {
    Tape tape;
    tape.form = TapeForm::Recording;
    tape.file = file;
    tape.refusal = kRecordingNotFromFile;
    return tape;
  }
  if (bytes.size() > kLargestDump) return Refused(form, file, kLargestDump);
  // The bytes read are the dump: kept as they are, not copied.
  Tape tape;
  tape.file = file;
  tape.image.bytes = std::move(bytes);
  return tape;
}

Tape ReadTape(const std::string& path, TapeReadOptions options) {
  InputFile input = InputFile::Open(path);
  return ReadTape(input, path, options);
}

}  // namespace vellmor::tape
