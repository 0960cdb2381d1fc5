// SPDX-License-Identifier: MIT
#include "tape_playback.h"

#include <utility>

#include "cassette_format.h"
#include "io_failure.h"
#include "memory_image.h"
#include "tape_assembly.h"
#include "tape_checking.h"
#include "tape_info.h"
#include "tape_words.h"

namespace vellmor::web {
namespace {

// Turns the bytes of a tape into sound samples on demand. The constructor checks and places the
// tape, then encodes its records once just to count the samples; when nothing can be played,
// `records_` stays empty and the reasons are in `lines_`. After that Next() calls EncodeMore()
// until enough is made, and each call takes the current record one step on through its lead,
// characters and trail. The encoder hands its samples to a callback that gathers them in `out_`.
constexpr const char* kProgram = "vellmor-tape";
// Characters encoded between two looks at how much is made: a few
// milliseconds of sound even at Hypertape 6x.
constexpr std::size_t kCharactersPerLook = 16;

tape::EncoderSettings SettingsFor(int hypertape, int sampleRate) {
  tape::EncoderSettings settings;
  settings.sampleRate = sampleRate;
  settings.speed = tape::SpeedOfHypertape(hypertape);
  return settings;
}

}  // namespace

// `encoder_` is built from `settings_` and writes into `out_`, so both must stay declared before
// it. Its callback holds `this` and fills the `out_` of the very object it was built in.
TapePlayback::TapePlayback(std::string_view bytes, const std::string& file,
                           std::optional<std::uint16_t> address, int hypertape, int sampleRate)
    : file_(file),
      settings_(SettingsFor(hypertape, sampleRate)),
      hypertape_(hypertape),
      encoder_(settings_, [this](const float* samples, std::size_t count) {
        out_.insert(out_.end(), samples, samples + count);
      }) {
  try {
    // A failure to read becomes a line like any other refusal and leaves `records_` empty, so the
    // caller need only ask playable().
    records_ = RecordsOf(bytes, address);
  } catch (const IoFailure& failure) {
    Say(std::string(kProgram) + ": " + file_ + ": " + failure.what());
  }
  if (records_.empty()) return;
  // The encoder is cheap: a dry run tells the length for the progress bar.
  tape::AudioEncoder counter(settings_, [this](const float*, std::size_t count) { total_ += count; });
  // EncodeMore() makes the same sound in pieces, so its silences and characters have to keep to
  // what EncodeAsRead() does, or the total no longer fits what is played.
  for (const tape::Record& record : records_) counter.EncodeAsRead(record);
  counter.Flush();
}

std::vector<tape::Record> TapePlayback::RecordsOf(std::string_view bytes,
                                                  std::optional<std::uint16_t> address) {
  const tape::TapeTelling telling{kProgram, false, [this](const std::string& line) { Say(line); }};
  const std::optional<tape::Tape> tape =
      tape::CheckedTape(tape::TapeFromBytes(bytes, file_, tape::TapeReadOptions{}), telling);
  if (!tape) return {};
  // The address asked for places a dump; any other tape loads where it says.
  const tape::PlacedImage placed =
      tape::PlaceImage(*tape, tape->form == tape::TapeForm::BinaryDump ? address : std::nullopt);
  // Here the tape's account is told before the refusal, while a missing address is refused without
  // one.
  if (placed.refusal == tape::PlacingRefusal::NothingUsable) {
    (void)tape::TellAccount(*tape, telling);
    telling.Refuse(file_, tape::NothingUsableReason(*tape));
    return {};
  }
  if (placed.refusal == tape::PlacingRefusal::NoAddress) {
    telling.Refuse(file_, "a binary dump has no address: give its address");
    return {};
  }
  // Both refusals have returned by now, so the image is there to be read.
  const tape::MemoryImage& image = *placed.image;
  (void)tape::TellAccount(*tape, telling);
  // 512 bytes from $FF00 would end at $100FF, beyond a 16-bit address; such a dump is refused
  // whole, not cut short.
  if (tape::RunsPastTop(*image.start, image.bytes.size())) {
    telling.Refuse(file_, std::to_string(image.bytes.size()) + " bytes from " +
                              tape::AddressText(*image.start) + " run past $FFFF");
    return {};
  }
  return tape::RecordsOfRuns(image, tape::kDefaultRecordId);
}

const std::vector<float>& TapePlayback::Next(std::size_t wanted) {
  // The caller gets a reference to this same buffer, so the samples of one call are gone with the
  // next.
  out_.clear();
  // Steps are never cut, so the result can be longer than `wanted`.
  while (out_.size() < wanted && EncodeMore()) {
  }
  encoder_.Flush();
  return out_;
}

bool TapePlayback::EncodeMore() {
  if (record_ >= records_.size()) return false;
  switch (stage_) {
    case Stage::Lead:
      characters_ = tape::CassetteCharactersAsRead(records_[record_]);
      character_ = 0;
      encoder_.Silence(settings_.silenceSeconds);
      stage_ = Stage::Characters;
      break;
    case Stage::Characters: {
      // The last piece may be shorter: 40 characters go out as 16, 16 and 8.
      const std::size_t end = std::min(characters_.size(), character_ + kCharactersPerLook);
      encoder_.Characters({characters_.begin() + static_cast<std::ptrdiff_t>(character_),
                           characters_.begin() + static_cast<std::ptrdiff_t>(end)});
      character_ = end;
      if (character_ == characters_.size()) stage_ = Stage::Trail;
      break;
    }
    case Stage::Trail:
      // As EncodeAsRead ends each record: all handed out before the next.
      encoder_.Silence(settings_.silenceSeconds);
      encoder_.Flush();
      stage_ = Stage::Lead;
      // After the last record this equals the number of records, and from then on EncodeMore()
      // returns false and adds nothing.
      ++record_;
      break;
  }
  return true;
}

std::string TapePlayback::PlayedLines(const std::string& target) const {
  std::string lines;
  for (const tape::Record& record : records_) {
    lines += tape::RecordedLine(file_, record, tape::SpeedText(hypertape_), settings_.sampleRate, target) + '\n';
  }
  return lines;
}

}  // namespace vellmor::web
