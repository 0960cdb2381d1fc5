// SPDX-License-Identifier: MIT
// The page's way into the core: a dump, a paper tape, a recording's samples or
// a WAV's slices in, the converter's account and texts out, as vellmor-convert gives them for
// the same file. Plain C functions over the module's memory, so that the glue
// needs no code made at run time (the page's Content-Security-Policy forbids
// it).
//
// Every rule is the library's, the same that vellmor-convert follows: the
// plan of one tape (converter_plan.h), the checks and the merge of takes
// (tape_checking.h), the listings (tape_listing.h), the channel strategy
// (sample_decoding.h). Only the page's own part is here: its option bits,
// the outcome packed for the page, and the plan's steps carried out in
// memory instead of files.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "converter_plan.h"
#include "io_failure.h"
#include "listing.h"
#include "live_take.h"
#include "sample_decoding.h"
#include "sample_source.h"
#include "stamped_blocks.h"
#include "streamed_wav.h"
#include "tape_assembly.h"
#include "tape_checking.h"
#include "tape_file.h"
#include "tape_info.h"
#include "tape_listing.h"
#include "tape_playback.h"
#include "tape_text.h"
#include "wav_layout.h"

namespace vellmor::web {
namespace {

constexpr const char* kProgram = "vellmor-convert";

// The options of the page, as the command line has them.
struct PageOptions {
  tape::RecordChoice choice = tape::RecordChoice::GoodOnly;  // --damaged: DamagedToo
  LineEnding lineEnding = LineEnding::CrLf;
  ControlCodes controls = ControlCodes::DropAll;
  bool listing = false;  // --listing
};

enum OptionBits : std::uint32_t { kLf = 1, kKeepTabs = 2, kDamaged = 4, kListing = 8 };

PageOptions OptionsFrom(std::uint32_t bits) {
  PageOptions options;
  options.choice = (bits & kDamaged) != 0 ? tape::RecordChoice::DamagedToo
                                          : tape::RecordChoice::GoodOnly;
  options.lineEnding = (bits & kLf) != 0 ? LineEnding::Lf : LineEnding::CrLf;
  options.controls = (bits & kKeepTabs) != 0 ? ControlCodes::KeepTab : ControlCodes::DropAll;
  options.listing = (bits & kListing) != 0;
  return options;
}

struct OutputFile {
  std::string name;
  std::string bytes;
};

// What the page shows for one file: the lines vellmor-convert writes on
// standard error, its exit status, and the files it would write.
class Outcome {
 public:
  void Line(const std::string& line) { lines_ += line + '\n'; }
  void Output(std::string name, std::string bytes) {
    outputs_.push_back({std::move(name), std::move(bytes)});
  }
  void SetWhole(bool whole) { whole_ = whole; }

  // status, the lines, then each file: every length a 32-bit little-endian
  // number before its bytes.
  [[nodiscard]] std::string Packed() const {
    std::string packed;
    Number(packed, whole_ ? 0 : 1);
    Field(packed, lines_);
    Number(packed, static_cast<std::uint32_t>(outputs_.size()));
    for (const OutputFile& output : outputs_) {
      Field(packed, output.name);
      Field(packed, output.bytes);
    }
    return packed;
  }

 private:
  static void Number(std::string& packed, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) packed += static_cast<char>((value >> shift) & 0xFF);
  }
  static void Field(std::string& packed, const std::string& bytes) {
    Number(packed, static_cast<std::uint32_t>(bytes.size()));
    packed += bytes;
  }

  std::string lines_;
  std::vector<OutputFile> outputs_;
  bool whole_ = true;
};

// A recording's samples as the page hands them over, interleaved, until a
// reading takes them.
struct SoundSamples {
  int sampleRate;
  int channels;
  std::vector<float> interleaved;
};

// A recording's decoding, stepped by the page so that it hears a Cancel
// between the steps; a recording of a shape the core refuses reads as
// nothing and keeps the reason. Its samples come either all at once, as the
// browser decoded them, or, for a WAV, a slice of the file at a time.
class SoundReading {
 public:
  enum class State { Reading, Done, Waiting };

  SoundReading(std::unique_ptr<SoundSamples> sound, std::string name) : name_(std::move(name)) {
    Start([&] {
      return std::make_unique<tape::InterleavedSamples>(std::move(sound->interleaved),
                                                        sound->sampleRate, sound->channels);
    });
  }

  SoundReading(const tape::WavLayout& layout, std::string name) : name_(std::move(name)) {
    Start([&] {
      auto wav = std::make_unique<tape::StreamedWav>(layout);
      wav_ = wav.get();
      return wav;
    });
  }

  [[nodiscard]] const std::string& name() const { return name_; }
  // Why the samples are no recording; "" when they are one.
  [[nodiscard]] const std::string& refusal() const { return refusal_; }

  State Step(std::size_t blocks) {
    if (!decoding_ || decoding_->Step(blocks)) return State::Done;
    return source_->waiting() ? State::Waiting : State::Reading;
  }
  [[nodiscard]] double Fraction() const { return decoding_ ? decoding_->Fraction() : 1.0; }
  [[nodiscard]] tape::RecordingReading Result() { return decoding_->Result(); }

  // A WAV's slices: where the next one starts, where the samples end, room
  // for the slice's bytes, and the slice taken from that room.
  [[nodiscard]] std::uint64_t nextByte() const { return wav_ ? wav_->nextByte() : 0; }
  [[nodiscard]] std::uint64_t dataEnd() const { return wav_ ? wav_->dataEnd() : 0; }
  std::uint8_t* SliceRoom(std::size_t size) {
    slice_.resize(size);
    return slice_.data();
  }
  void Feed(std::size_t size) {
    if (wav_) wav_->Feed(slice_.data(), std::min(size, slice_.size()));
  }
  void End() {
    if (wav_) wav_->End();
  }

 private:
  template <typename MakeSource>
  void Start(MakeSource make) {
    try {
      source_ = make();
      decoding_ = std::make_unique<tape::SteppedDecoding>(*source_, name_, tape::Channel::Mix);
    } catch (const IoFailure& failure) {
      refusal_ = failure.what();
    }
  }

  std::string name_;
  std::string refusal_;
  std::unique_ptr<tape::SampleSource> source_;
  tape::StreamedWav* wav_ = nullptr;  // source_, when it is a WAV fed in slices
  std::vector<std::uint8_t> slice_;
  std::unique_ptr<tape::SteppedDecoding> decoding_;
};

// One file, or the takes of one tape, converted as vellmor-convert converts
// them: the library's plan, its texts and listings kept in memory.
class Conversion {
 public:
  explicit Conversion(const PageOptions& options)
      : options_(options), takes_(ReadOptions(), Telling()) {}
  Conversion(const Conversion&) = delete;  // the telling points at this one
  Conversion& operator=(const Conversion&) = delete;

  void ConvertBytes(std::string_view bytes, const std::string& name) {
    Convert(tape::TapeFromBytes(bytes, name, ReadOptions()));
  }

  // A recording whose reading has come to its end.
  void ConvertSound(SoundReading& sound) {
    if (!sound.refusal().empty()) return Refuse(sound.name(), sound.refusal());
    std::vector<tape::RecordingReading> readings;
    readings.push_back(sound.Result());
    Convert(tape::TapeFromRecordings(std::move(readings), sound.name(), ReadOptions()));
  }

  // --merge: each take is decoded as it comes.
  void AddTake(SoundReading& sound) {
    if (!sound.refusal().empty()) return Refuse(sound.name(), sound.refusal());
    if (!takes_.Add(sound.Result())) Failed();
  }

  void ConvertTakes() {
    const std::optional<tape::Tape> tape = takes_.Merged();
    if (!tape) return Failed();
    Carry(*tape);
  }

  void Refuse(const std::string& name, const std::string& reason) {
    Telling().Refuse(name, reason);
    Failed();
  }

  [[nodiscard]] const Outcome& outcome() const { return outcome_; }

 private:
  void Failed() { outcome_.SetWhole(false); }

  [[nodiscard]] tape::TapeTelling Telling() {
    return {kProgram, false, [this](const std::string& line) { outcome_.Line(line); }};
  }

  [[nodiscard]] tape::TapeReadOptions ReadOptions() const {
    tape::TapeReadOptions read;
    read.choice = options_.choice;
    return read;
  }

  void Convert(tape::Tape read) {
    const std::optional<tape::Tape> tape = tape::CheckedTape(std::move(read), Telling());
    if (!tape) return Failed();
    Carry(*tape);
  }

  // The plan's steps in order, each file kept for the page.
  void Carry(const tape::Tape& tape) {
    tape::ConverterOptions planned;
    planned.program = kProgram;
    planned.choice = options_.choice;
    planned.listing = options_.listing;
    const tape::ConverterPlan plan = tape::PlanConversion(tape, tape.file, tape.file, planned);
    for (const tape::ConverterStep& step : plan.steps) {
      switch (step.kind) {
        case tape::ConverterStep::Kind::Say:
          outcome_.Line(step.line);
          break;
        case tape::ConverterStep::Kind::Refuse:
          Refuse(step.name, step.line);
          break;
        case tape::ConverterStep::Kind::WriteText:
          outcome_.Output(step.target,
                          tape::ConvertedText(step.bytes, options_.lineEnding, options_.controls));
          break;
        case tape::ConverterStep::Kind::ListImage:
          Offer(tape.file, {listing::ImageListing(tape, tape.image, {}, {})});
          break;
        case tape::ConverterStep::Kind::ListRecords:
          Offer(tape.file, listing::RecordListings(tape, step.programs, {},
                                                   {std::nullopt, std::nullopt, step.loneAsTape}));
          break;
      }
    }
    if (!plan.whole) Failed();
  }

  // Each listing as a file, told as "FILE: WHAT -> NAME".
  void Offer(const std::string& file, const std::vector<listing::TapeListing>& listings) {
    for (const listing::TapeListing& listing : listings) {
      try {
        outcome_.Output(listing.target, listing::ListingText(listing.request));
      } catch (const std::invalid_argument& refusal) {
        Refuse(file, refusal.what());
        continue;
      }
      outcome_.Line(listing::WrittenLine(file, listing, listing.target));
    }
  }

  PageOptions options_;
  Outcome outcome_;
  tape::MergedTakes takes_;
};

// A take with room for the block the page hands over next (its channels
// interleaved), the places of stamped blocks, and the WAV once asked for.
struct TakeHandle {
  LiveTake take;
  StampedBlocks stamps;
  std::vector<float> block;
  int channels = 1;
  std::vector<float> mono;
  std::string lines;
  std::string wav;

  // The block as the take hears it: its channels mixed as a recording's are.
  const std::vector<float>& Mono() {
    if (channels == 1) return block;
    tape::PickChannel(block.data(), block.size() / static_cast<std::size_t>(channels), channels,
                      tape::Channel::Mix, mono);
    return mono;
  }
};

// A playback with the samples it made last.
struct PlaybackHandle {
  TapePlayback playback;
  std::string played;
};

// `text` for the page, which copies it out before the next call.
const char* Handed(const std::string& text, std::uint32_t* size) {
  *size = static_cast<std::uint32_t>(text.size());
  return text.data();
}

// The packed outcome stays here until the page has copied it out.
std::string lastPacked;

const std::uint8_t* Hand(const Outcome& outcome, std::uint32_t* size) {
  lastPacked = outcome.Packed();
  return reinterpret_cast<const std::uint8_t*>(Handed(lastPacked, size));
}

// Whatever escapes the core is the file's failure, never the module's.
template <typename Work>
const std::uint8_t* Guarded(const std::string& name, const PageOptions& options,
                            std::uint32_t* size, Work work) {
  Conversion conversion(options);
  try {
    work(conversion);
  } catch (const IoFailure& failure) {
    conversion.Refuse(name, failure.what());
  } catch (const std::exception& failure) {
    conversion.Refuse(name, failure.what());
  }
  return Hand(conversion.outcome(), size);
}

}  // namespace
}  // namespace vellmor::web

using vellmor::web::Conversion;
using vellmor::web::SoundSamples;
using vellmor::web::SoundReading;

extern "C" {

// 0 dump or paper tape, 1 recording (a sound container's mark), 2 MPEG
// audio, which the command line reads as a dump and the page offers to the
// browser's decoder.
int vellmor_sound_kind(const char* head, std::uint32_t size) {
  switch (vellmor::tape::SoundHeadOf(std::string_view(head, size))) {
    case vellmor::tape::SoundHead::Container: return 1;
    case vellmor::tape::SoundHead::MpegAudio: return 2;
    case vellmor::tape::SoundHead::NotSound:
    case vellmor::tape::SoundHead::Undecided: break;
  }
  return 0;
}

// A dump or a paper tape; the result stays valid until the next call.
const std::uint8_t* vellmor_convert_bytes(const char* name, const char* bytes, std::uint32_t count,
                                          std::uint32_t options, std::uint32_t* size) {
  const std::string file(name);
  return vellmor::web::Guarded(file, vellmor::web::OptionsFrom(options), size,
                               [&](Conversion& conversion) {
                                 conversion.ConvertBytes(std::string_view(bytes, count), file);
                               });
}

// Room for a recording's samples, filled by the page frame by frame, the
// channels of each frame side by side.
SoundSamples* vellmor_sound_new(int sampleRate, int channels, std::uint32_t frames) {
  const std::size_t width = channels > 0 ? static_cast<std::size_t>(channels) : 0;
  return new SoundSamples{sampleRate, channels, std::vector<float>(width * frames)};
}

float* vellmor_sound_samples(SoundSamples* sound) { return sound->interleaved.data(); }

// The reading of the samples, which it takes over.
SoundReading* vellmor_reading_new(const char* name, SoundSamples* sound) {
  return new SoundReading(std::unique_ptr<SoundSamples>(sound), name);
}

// The reading of a WAV the page hands over a slice at a time, from `head`,
// the file's first bytes. Null when the head cannot tell: `needed` is then
// the size of head that would, or 0 for a file to give the browser's
// decoder instead (no WAV, or an encoding such as A-law or ADPCM).
SoundReading* vellmor_wav_reading_new(const char* name, const std::uint8_t* head,
                                      std::uint32_t size, double fileSize, double* needed) {
  const vellmor::tape::WavHead read = vellmor::tape::ReadWavHead(
      std::string_view(reinterpret_cast<const char*>(head), size),
      static_cast<std::uint64_t>(fileSize));
  *needed = static_cast<double>(read.needed);
  return read.layout ? new SoundReading(*read.layout, name) : nullptr;
}

// Reads up to `blocks` more blocks: 1 once all is read, 2 when it waits for
// the slice at vellmor_reading_next_byte, 0 otherwise.
int vellmor_reading_step(SoundReading* reading, std::uint32_t blocks) {
  switch (reading->Step(blocks)) {
    case SoundReading::State::Done: return 1;
    case SoundReading::State::Waiting: return 2;
    case SoundReading::State::Reading: break;
  }
  return 0;
}

// Where the next slice of a WAV starts (back at the first sample when
// another channel is read), and where its samples end.
double vellmor_reading_next_byte(const SoundReading* reading) {
  return static_cast<double>(reading->nextByte());
}
double vellmor_reading_data_end(const SoundReading* reading) {
  return static_cast<double>(reading->dataEnd());
}

// Room in the module for a slice of `size` bytes, valid until the next call.
std::uint8_t* vellmor_reading_slice_room(SoundReading* reading, std::uint32_t size) {
  return reading->SliceRoom(size);
}
// The slice written into that room, or (`size` 0) the end of the file.
void vellmor_reading_feed(SoundReading* reading, std::uint32_t size) {
  if (size == 0) return reading->End();
  reading->Feed(size);
}

double vellmor_reading_fraction(const SoundReading* reading) { return reading->Fraction(); }

// A reading cancelled.
void vellmor_reading_free(SoundReading* reading) { delete reading; }

// Converts and frees a finished reading; the result stays valid until the
// next call.
const std::uint8_t* vellmor_convert_sound(SoundReading* reading, std::uint32_t options,
                                          std::uint32_t* size) {
  const std::unique_ptr<SoundReading> owned(reading);
  return vellmor::web::Guarded(owned->name(), vellmor::web::OptionsFrom(options), size,
                               [&](Conversion& conversion) { conversion.ConvertSound(*owned); });
}

// A file the browser could not decode as sound.
const std::uint8_t* vellmor_refuse(const char* name, const char* reason, std::uint32_t* size) {
  const std::string file(name);
  return vellmor::web::Guarded(file, {}, size, [&](Conversion& conversion) {
    conversion.Refuse(file, reason);
  });
}

// --merge: a conversion that takes the recordings one by one.
Conversion* vellmor_merge_new(std::uint32_t options) {
  return new Conversion(vellmor::web::OptionsFrom(options));
}

// Adds and frees the finished reading of one take.
void vellmor_merge_add_sound(Conversion* merge, SoundReading* reading) {
  const std::unique_ptr<SoundReading> owned(reading);
  try {
    merge->AddTake(*owned);
  } catch (const std::exception& failure) {
    merge->Refuse(owned->name(), failure.what());
  }
}

// A merge cancelled.
void vellmor_merge_free(Conversion* merge) { delete merge; }

void vellmor_merge_refuse(Conversion* merge, const char* name, const char* reason) {
  merge->Refuse(name, reason);
}

// Converts the takes and frees the conversion; the result stays valid
// until the next call.
const std::uint8_t* vellmor_merge_finish(Conversion* merge, std::uint32_t* size) {
  const std::unique_ptr<Conversion> owned(merge);
  try {
    owned->ConvertTakes();
  } catch (const std::exception& failure) {
    owned->Refuse("--merge", failure.what());
  }
  return vellmor::web::Hand(owned->outcome(), size);
}

// --- Record from cassette: a take from the microphone ------------------------

vellmor::web::TakeHandle* vellmor_take_new(const char* name, int sampleRate) {
  return new vellmor::web::TakeHandle{vellmor::web::LiveTake(name, sampleRate),
                                      vellmor::web::StampedBlocks(sampleRate), {}, 1, {}, {}, {}};
}

// Room for the next block of `frames` frames of `channels` interleaved samples.
float* vellmor_take_block(vellmor::web::TakeHandle* take, std::uint32_t frames, int channels) {
  take->channels = std::max(channels, 1);
  take->block.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(take->channels));
  return take->block.data();
}

// The block filled, `position` frames into the capture (a double holds
// every frame count a take reaches exactly).
void vellmor_take_feed(vellmor::web::TakeHandle* take, double position) {
  const std::vector<float>& mono = take->Mono();
  take->take.Feed(mono.data(), mono.size(), static_cast<std::uint64_t>(position));
}

// The block filled, stamped with the time it was captured (microseconds):
// its place follows from the stamps of the blocks before it.
void vellmor_take_feed_stamped(vellmor::web::TakeHandle* take, double stampMicroseconds) {
  const std::vector<float>& mono = take->Mono();
  take->take.Feed(mono.data(), mono.size(), take->stamps.Position(stampMicroseconds, mono.size()));
}

// Sound the browser says it lost: 0 not taken, 1 lost by the device.
void vellmor_take_lose(vellmor::web::TakeHandle* take, int kind, double frames) {
  take->take.Lose(kind == 1 ? vellmor::audio::LossKind::DeviceLost : vellmor::audio::LossKind::NotTaken,
                  static_cast<std::uint64_t>(frames));
}

// The lines told since the last call; valid until the next.
const char* vellmor_take_lines(vellmor::web::TakeHandle* take, std::uint32_t* size) {
  take->lines = take->take.TakeLines();
  return vellmor::web::Handed(take->lines, size);
}

// The records read since the last call, and once finished the list of the
// take as opened; valid until the next call.
const char* vellmor_take_rows(vellmor::web::TakeHandle* take, std::uint32_t* size) {
  take->lines = take->take.TakeRows();
  return vellmor::web::Handed(take->lines, size);
}

const char* vellmor_take_list(const vellmor::web::TakeHandle* take, std::uint32_t* size) {
  return vellmor::web::Handed(take->take.list(), size);
}

// The titles of the list's columns, between tabs.
const char* vellmor_capture_titles(std::uint32_t* size) {
  static const std::string titles = vellmor::web::RowOf(vellmor::tape::CaptureColumnTitles());
  return vellmor::web::Handed(titles, size);
}

double vellmor_take_peak(vellmor::web::TakeHandle* take) { return take->take.TakePeak(); }

double vellmor_take_seconds(const vellmor::web::TakeHandle* take) { return take->take.seconds(); }

// The capture ended at `endPosition`; below 0: where the last stamped block ended.
void vellmor_take_finish(vellmor::web::TakeHandle* take, double endPosition) {
  take->take.Finish(endPosition < 0 ? take->stamps.end() : static_cast<std::uint64_t>(endPosition));
}

const char* vellmor_take_account(const vellmor::web::TakeHandle* take, std::uint32_t* size) {
  return vellmor::web::Handed(take->take.account(), size);
}

const char* vellmor_take_summary(const vellmor::web::TakeHandle* take, std::uint32_t* size) {
  return vellmor::web::Handed(take->take.summary(), size);
}

int vellmor_take_whole(const vellmor::web::TakeHandle* take) { return take->take.whole() ? 1 : 0; }

const char* vellmor_take_wav(vellmor::web::TakeHandle* take, std::uint32_t* size) {
  take->wav = take->take.Wav();
  return vellmor::web::Handed(take->wav, size);
}

void vellmor_take_free(vellmor::web::TakeHandle* take) { delete take; }

// --- Play to the KIM-1 ------------------------------------------------------

// `address` below 0: none given.
vellmor::web::PlaybackHandle* vellmor_play_new(const char* name, const char* bytes, std::uint32_t count,
                                               int address, int hypertape, int sampleRate) {
  const std::optional<std::uint16_t> start =
      address >= 0 ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(address)) : std::nullopt;
  return new vellmor::web::PlaybackHandle{
      vellmor::web::TapePlayback(std::string_view(bytes, count), name, start, hypertape, sampleRate), {}};
}

const char* vellmor_play_lines(const vellmor::web::PlaybackHandle* play, std::uint32_t* size) {
  return vellmor::web::Handed(play->playback.lines(), size);
}

double vellmor_play_total(const vellmor::web::PlaybackHandle* play) {
  return play->playback.playable() ? static_cast<double>(play->playback.totalSamples()) : -1.0;
}

// The next samples, at least `wanted` unless the tape ends (then fewer, at
// last none); `*count` says how many.
const float* vellmor_play_next(vellmor::web::PlaybackHandle* play, std::uint32_t wanted,
                               std::uint32_t* count) {
  const std::vector<float>& samples = play->playback.Next(wanted);
  *count = static_cast<std::uint32_t>(samples.size());
  return samples.data();
}

const char* vellmor_play_played(vellmor::web::PlaybackHandle* play, const char* target,
                                std::uint32_t* size) {
  play->played = play->playback.PlayedLines(target);
  return vellmor::web::Handed(play->played, size);
}

void vellmor_play_free(vellmor::web::PlaybackHandle* play) { delete play; }

}  // extern "C"
