// SPDX-License-Identifier: MIT
// The page's way into the core: a dump, a paper tape or a recording's samples
// in, the converter's account and texts out, as vellmor-convert gives them for
// the same file. Plain C functions over the module's memory, so that the glue
// needs no code made at run time (the page's Content-Security-Policy forbids
// it).
//
// Until the core holds them, the converter's rules for one file and the
// channel strategy of recordings are repeated here, and only here:
// - Conversion::ConvertImage / ConvertRecording / TextNames / ListImage /
//   ListRecords: cli/converter.cpp
// - ImageListing / RecordListings / RecordText, and the words they use
//   (FormText, Counted, RepairCount): cli/tape_listing.cpp, cli/record_words.cpp
// - Conversion::CheckedTape, AddTake, ConvertTakes: cli/tape_reading.cpp
//   (TapeReader::Checked, ReadMerged), cli/converter.cpp (ConvertMerged)
// - SoundReading, SoundRefusal: tape/sound_file.cpp (DecodeSoundFile,
//   DecodeChannel, SoundFile::Read, SoundFile::Open)
// - IsRecordingHead: tape/any_tape.cpp (HeadIsRecording, without libsndfile)
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio_decoder.h"
#include "conversion_state.h"
#include "hex_text.h"
#include "io_failure.h"
#include "listing.h"
#include "memory_image.h"
#include "paper_tape.h"
#include "recording_time.h"
#include "recording_reading.h"
#include "sample_source.h"
#include "tape_account.h"
#include "tape_assembly.h"
#include "tape_file.h"
#include "tape_text.h"
#include "tape_words.h"

namespace vellmor::web {
namespace {

constexpr const char* kProgram = "vellmor-convert";
constexpr std::size_t kBlockFrames = 16384;

// The options of the page, as the command line has them.
struct PageOptions {
  bool useDamaged = false;  // --damaged
  LineEnding lineEnding = LineEnding::CrLf;
  ControlCodes controls = ControlCodes::DropAll;
  bool listing = false;     // --listing
};

enum OptionBits : std::uint32_t { kLf = 1, kKeepTabs = 2, kDamaged = 4, kListing = 8 };

PageOptions OptionsFrom(std::uint32_t bits) {
  PageOptions options;
  options.useDamaged = (bits & kDamaged) != 0;
  options.lineEnding = (bits & kLf) != 0 ? LineEnding::Lf : LineEnding::CrLf;
  options.controls = (bits & kKeepTabs) != 0 ? ControlCodes::KeepTab : ControlCodes::DropAll;
  options.listing = (bits & kListing) != 0;
  return options;
}

tape::TapeReadOptions ReadOptionsFor(const PageOptions& options) {
  tape::TapeReadOptions read;
  read.choice = options.useDamaged ? tape::RecordChoice::DamagedToo : tape::RecordChoice::GoodOnly;
  return read;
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
  void Error(const std::string& name, const std::string& reason) {
    Line(std::string(kProgram) + ": " + name + ": " + reason);
  }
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

// A recording's samples as the browser decoded them: one array per channel.
class PlanarSound {
 public:
  PlanarSound(int sampleRate, int channels, std::size_t frames)
      : sampleRate_(sampleRate), channels_(static_cast<std::size_t>(channels), std::vector<float>(frames)) {}

  [[nodiscard]] int sampleRate() const noexcept { return sampleRate_; }
  [[nodiscard]] int channels() const noexcept { return static_cast<int>(channels_.size()); }
  [[nodiscard]] std::size_t frames() const noexcept {
    return channels_.empty() ? 0 : channels_.front().size();
  }
  [[nodiscard]] float* ChannelData(std::size_t channel) { return channels_.at(channel).data(); }

  // Mono samples of `channel` from frame `from` on, as SoundFile::Read gives
  // them: the mix is the mean of all channels, summed in their order.
  void Read(tape::Channel channel, std::size_t from, std::size_t maxFrames,
            std::vector<float>& block) const {
    const std::size_t count = from < frames() ? std::min(maxFrames, frames() - from) : 0;
    block.resize(count);
    const std::size_t width = channels_.size();
    const std::size_t pick = channel == tape::Channel::Right && width > 1 ? 1 : 0;
    for (std::size_t frame = 0; frame < count; ++frame) {
      if (channel == tape::Channel::Mix) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < width; ++c) sum += channels_[c][from + frame];
        block[frame] = sum / static_cast<float>(width);
      } else {
        block[frame] = channels_[pick][from + frame];
      }
    }
  }

 private:
  int sampleRate_;
  std::vector<std::vector<float>> channels_;
};

// Why the samples cannot be read as a recording ("" when they can), in
// SoundFile::Open's words.
std::string SoundRefusal(const PlanarSound& sound) {
  if (sound.channels() < 1) return "No sound channels";
  if (sound.sampleRate() > 0 && sound.sampleRate() < tape::kLowestSampleRate) {
    return "Sample rate " + std::to_string(sound.sampleRate()) + " Hz is too low (" +
           std::to_string(tape::kLowestSampleRate) + " Hz at least)";
  }
  if (sound.sampleRate() < tape::kLowestSampleRate || sound.sampleRate() > 768000) {
    return "Unsupported sample rate " + std::to_string(sound.sampleRate()) + " Hz";
  }
  if (sound.frames() < 1) return "No sound in the file";
  return {};
}

struct ChannelReading {
  std::vector<tape::Record> records;
  std::vector<tape::Fault> faults;
  double seconds = 0.0;
};

std::size_t GoodRecords(const ChannelReading& reading) {
  return static_cast<std::size_t>(std::count_if(reading.records.begin(), reading.records.end(),
                                                [](const tape::Record& r) { return r.checksumGood; }));
}

// A good record of another channel that `kept` does not hold already.
void AddOtherGoodRecords(const ChannelReading& other, std::vector<tape::Record>& kept) {
  for (const tape::Record& record : other.records) {
    if (!record.checksumGood) continue;
    const bool known = std::any_of(kept.begin(), kept.end(), [&](const tape::Record& k) {
      return k.checksumGood && k.id == record.id && k.address == record.address &&
             k.data == record.data;
    });
    if (!known) kept.push_back(record);
  }
}

// A recording's decoding, a few blocks at a time so that the worker hears a
// Cancel between them: the mix first; a stereo recording's channels each
// alone too, the one with the most good records kept and the other's good
// records added.
class SoundReading {
 public:
  SoundReading(std::unique_ptr<PlanarSound> sound, std::string name)
      : sound_(std::move(sound)), name_(std::move(name)) {
    if (sound_->channels() > 1) plan_ = {tape::Channel::Mix, tape::Channel::Left, tape::Channel::Right};
  }

  [[nodiscard]] const PlanarSound& sound() const { return *sound_; }
  [[nodiscard]] const std::string& name() const { return name_; }

  // Decodes up to `blocks` more blocks; true once every channel is read.
  bool Step(std::size_t blocks) {
    for (; blocks > 0 && next_ < plan_.size(); --blocks) {
      if (!decoder_) decoder_ = std::make_unique<tape::AudioDecoder>(sound_->sampleRate(), name_);
      sound_->Read(plan_[next_], done_, kBlockFrames, block_);
      if (block_.empty()) {
        FinishChannel();
        continue;
      }
      decoder_->Feed(block_);
      done_ += block_.size();
    }
    return next_ == plan_.size();
  }

  // How far the decoding has come, 0 to 1.
  [[nodiscard]] double Fraction() const {
    const double frames = static_cast<double>(std::max<std::size_t>(1, sound_->frames()));
    return (static_cast<double>(next_) + static_cast<double>(done_) / frames) /
           static_cast<double>(plan_.size());
  }

  // What the channels gave, once Step() said they are all read.
  [[nodiscard]] tape::RecordingReading Result() {
    ChannelReading best = std::move(readings_.front());
    tape::Channel bestChannel = plan_.front();
    std::vector<ChannelReading> others;
    for (std::size_t index = 1; index < readings_.size(); ++index) {
      ChannelReading reading = std::move(readings_[index]);
      if (GoodRecords(reading) > GoodRecords(best)) {
        std::swap(best, reading);
        bestChannel = plan_[index];
      }
      others.push_back(std::move(reading));
    }
    for (const ChannelReading& other : others) AddOtherGoodRecords(other, best.records);
    tape::RecordingReading result;
    result.file = name_;
    result.seconds = best.seconds;
    result.records = std::move(best.records);
    result.faults = std::move(best.faults);
    result.channel = bestChannel;
    return result;
  }

 private:
  void FinishChannel() {
    decoder_->Finish();
    ChannelReading reading;
    reading.records = decoder_->TakeRecords();
    // Only a file with channels to choose from names the one read.
    for (tape::Record& record : reading.records) {
      record.origin.channel = sound_->channels() > 1 ? plan_[next_] : tape::Channel::Mix;
    }
    reading.faults = decoder_->TakeFaults();
    reading.seconds = static_cast<double>(done_) / sound_->sampleRate();
    readings_.push_back(std::move(reading));
    decoder_.reset();
    done_ = 0;
    ++next_;
  }

  std::unique_ptr<PlanarSound> sound_;
  std::string name_;
  std::vector<tape::Channel> plan_ = {tape::Channel::Mix};
  std::size_t next_ = 0;  // the channel of plan_ being read
  std::size_t done_ = 0;  // its frames read
  std::unique_ptr<tape::AudioDecoder> decoder_;
  std::vector<float> block_;
  std::vector<ChannelReading> readings_;
};

bool StartsAsMpegAudio(std::string_view head) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
  if (head.size() >= 3 && head.compare(0, 3, "ID3") == 0) return true;
  return head.size() >= 2 && byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0;
}

// 0: a dump or a paper tape; 1: a recording (a sound container's mark);
// 2: MPEG audio, which the command line reads as a dump and the page offers
// to the browser's decoder.
int SoundKindOfHead(std::string_view head) {
  head = head.substr(0, 4096);
  if (tape::LooksLikePaperTape(head)) return 0;
  if (tape::StartsAsSoundContainer(head)) return 1;
  if (DetectTapeKind(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()) !=
      TapeKind::NotText) {
    return 0;
  }
  return StartsAsMpegAudio(head) ? 2 : 0;
}

// A paper tape of a full memory has thousands of records; a listing's
// header names the first ones and counts the rest.
constexpr std::size_t kRecordsNamed = 8;

std::string Counted(std::size_t count, const std::string& word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string FormText(tape::TapeForm form) {
  switch (form) {
    case tape::TapeForm::PaperTape: return "paper tape";
    case tape::TapeForm::Recording: return "recording";
    case tape::TapeForm::BinaryDump: break;
  }
  return "binary dump";
}

std::string RepairCount(const tape::Record& record) {
  if (record.repairs.empty()) return record.checksumRepaired ? " after repairing the checksum" : "";
  return " after repairing " + Counted(record.repairs.size(), "byte") +
         (record.checksumRepaired ? " and the checksum" : "");
}

// "line 3, $0200-$0217, checksum $0ABC good": where a record stands and
// whether it held.
std::string RecordText(tape::TapeForm form, const tape::Record& record) {
  std::string text;
  if (form == tape::TapeForm::PaperTape) {
    text = "line " + std::to_string(record.origin.firstLine);
  } else {
    text = "ID " + tape::HexByte(record.id) + " at " +
           tape::FormatRecordingTime(record.origin.startSeconds) + "-" +
           tape::FormatRecordingTime(record.origin.endSeconds);
  }
  text += ", " + tape::RecordRange(record);
  text += ", checksum $" + tape::HexByte(static_cast<std::uint8_t>(record.checksum >> 8)) +
          tape::HexByte(static_cast<std::uint8_t>(record.checksum)) +
          (record.checksumGood ? " good" : " bad") + RepairCount(record);
  if (!record.complete) text += ", incomplete";
  return text;
}

std::string ImageWhat(const tape::MemoryImage& image) {
  return tape::RangeText(*image.start, image.LastAddress()) + ", " +
         Counted(image.bytes.size(), "byte") + ", listing";
}

// One listing to offer: its file's name, what it lists and what it holds.
struct TapeListing {
  std::string name;
  listing::ListingRequest request;
  std::string what;  // "$0200-$02FF, 256 bytes, listing"
};

TapeListing ImageListing(const tape::Tape& tape) {
  TapeListing listing;
  listing.name = std::filesystem::path(tape.file).replace_extension(".s").string();
  listing.request.image = tape.image;
  listing.request.sourceName = listing.name;
  std::vector<std::string>& origin = listing.request.origin;
  origin.push_back("From " + tape.file + " (" + FormText(tape.form) + ")");
  if (tape.form == tape::TapeForm::BinaryDump) {
    origin.back() += ", loaded at " + tape::AddressText(*tape.image.start);
  } else {
    std::size_t named = 0;
    for (const tape::Record& record : tape.records) {
      if (named == kRecordsNamed) {
        origin.push_back("and " + Counted(tape.records.size() - named, "more record"));
        break;
      }
      origin.push_back("Record " + std::to_string(++named) + ": " + RecordText(tape.form, record));
    }
  }
  listing.what = ImageWhat(tape.image);
  return listing;
}

// "NAME-ID.EXT" for each record, a repeated ID "NAME-ID-2.EXT".
std::vector<std::string> RecordDumpNames(const std::string& file,
                                         const std::vector<const tape::Record*>& records,
                                         const std::string& extension) {
  const std::string stem = std::filesystem::path(file).stem().string();
  std::map<std::uint8_t, int> seen;
  std::vector<std::string> names;
  for (const tape::Record* record : records) {
    const int copy = ++seen[record->id];
    std::string name = stem + "-" + tape::HexByte(record->id);
    if (copy > 1) name += "-" + std::to_string(copy);
    names.push_back(name + extension);
  }
  return names;
}

// A lone record's file is named as its tape's, several "NAME-ID.EXT" each.
std::vector<std::string> RecordFileNames(const std::string& file,
                                         const std::vector<const tape::Record*>& records,
                                         const std::string& extension) {
  if (records.size() == 1) return {std::filesystem::path(file).replace_extension(extension).string()};
  return RecordDumpNames(file, records, extension);
}

std::vector<TapeListing> RecordListings(const tape::Tape& tape,
                                        const std::vector<const tape::Record*>& chosen,
                                        bool loneAsTape) {
  const std::vector<std::string> names = loneAsTape ? RecordFileNames(tape.file, chosen, ".s")
                                                    : RecordDumpNames(tape.file, chosen, ".s");
  std::vector<TapeListing> listings;
  for (std::size_t index = 0; index < chosen.size(); ++index) {
    const tape::Record& record = *chosen[index];
    TapeListing listing;
    listing.name = names[index];
    listing.request.image = tape::LayOutRecords({record}, tape::RecordChoice::DamagedToo);
    listing.request.sourceName = listing.name;
    listing.request.origin = {"From " + tape.file + " (recording), record " +
                                  std::to_string(index + 1) + " of " +
                                  std::to_string(chosen.size()),
                              "Record: " + RecordText(tape.form, record)};
    listing.what = "ID " + tape::HexByte(record.id) + ", " + ImageWhat(listing.request.image);
    listings.push_back(std::move(listing));
  }
  return listings;
}

// One file converted as vellmor-convert converts it.
class Conversion {
 public:
  explicit Conversion(const PageOptions& options) : options_(options) {
    state_->KeptControls = options.controls;
  }

  void ConvertBytes(std::string_view bytes, const std::string& name) {
    if (tape::DetectTapeForm(bytes) == tape::TapeForm::PaperTape &&
        bytes.size() > tape::kLargestPaperTape) {
      outcome_.Error(name, "Larger than " + std::to_string(tape::kLargestPaperTape) + " bytes");
      return Failed();
    }
    const std::optional<tape::Tape> tape =
        CheckedTape(tape::TapeFromBytes(bytes, name, ReadOptions()));
    if (!tape) return Failed();
    if (tape->form == tape::TapeForm::Recording) return ConvertRecording(*tape);
    ConvertImage(*tape);
  }

  // A recording whose reading has come to its end.
  void ConvertSound(SoundReading& sound) {
    const std::string& name = sound.name();
    const std::string refusal = SoundRefusal(sound.sound());
    if (!refusal.empty()) {
      outcome_.Error(name, refusal);
      return Failed();
    }
    std::vector<tape::RecordingReading> readings;
    readings.push_back(sound.Result());
    const std::optional<tape::Tape> tape =
        CheckedTape(tape::TapeFromRecordings(std::move(readings), name, ReadOptions()));
    if (!tape) return Failed();
    ConvertRecording(*tape);
  }

  // --merge: each take is decoded as it comes; one that gives no record is
  // told as a tape of its own and left out.
  void AddTake(SoundReading& sound) {
    const std::string& name = sound.name();
    const std::string refusal = SoundRefusal(sound.sound());
    if (!refusal.empty()) return Refuse(name, refusal);
    tape::RecordingReading reading = sound.Result();
    if (reading.records.empty()) {
      (void)CheckedTape(tape::TapeFromRecordings({reading}, name, ReadOptions()));
      return Failed();
    }
    takes_.push_back(std::move(reading));
  }

  // The takes as one tape, named as the first of them.
  void ConvertTakes() {
    if (takes_.empty()) return Failed();
    const std::string first = takes_.front().file;
    const std::optional<tape::Tape> tape =
        CheckedTape(tape::TapeFromRecordings(std::move(takes_), first, ReadOptions()));
    takes_.clear();
    if (!tape) return Failed();
    ConvertRecording(*tape);
  }

  void Refuse(const std::string& name, const std::string& reason) {
    outcome_.Error(name, reason);
    Failed();
  }

  [[nodiscard]] const Outcome& outcome() const { return outcome_; }

 private:
  void Failed() { outcome_.SetWhole(false); }

  [[nodiscard]] tape::TapeReadOptions ReadOptions() const { return ReadOptionsFor(options_); }

  std::optional<tape::Tape> CheckedTape(tape::Tape tape) {
    if (!tape.refusal.empty()) {
      outcome_.Error(tape.file, tape.refusal);
      return std::nullopt;
    }
    if (tape.form == tape::TapeForm::Recording && tape.records.empty()) {
      TellAccount(tape);
      outcome_.Error(tape.file, tape::NothingUsableReason(tape));
      return std::nullopt;
    }
    return tape;
  }

  bool TellAccount(const tape::Tape& tape) {
    tape::AccountVoice voice;
    voice.faultPrefix = std::string(kProgram) + ": ";
    tape::WriteAccount(tape, voice, [this](const std::string& line) { outcome_.Line(line); });
    return tape::IsWhole(tape);
  }

  void ConvertImage(const tape::Tape& tape) {
    const std::string& name = tape.file;
    if (tape.form == tape::TapeForm::PaperTape && !tape.image.HasAddress()) {
      TellAccount(tape);
      outcome_.Error(name, tape::NothingUsableReason(tape));
      return Failed();
    }
    const std::vector<std::uint8_t>& bytes = tape.image.bytes;
    Load(name, tape::OriginText(tape.image), bytes);
    outcome_.Line(state_->TapeInfoLine());
    for (const tape::Gap& gap : tape.image.gaps) {
      outcome_.Line("Gap " + tape::RangeText(gap.first, gap.last) + " never loaded, read as $00");
    }
    InformTextEnd(bytes, tape.image.start.value_or(0));
    const bool wholeTape = TellAccount(tape);
    if (!wholeTape) Failed();
    if (state_->LoadedKind() == TapeKind::NotText) {
      if (options_.listing) return ListImage(tape);
      outcome_.Error(name, NotTextReason(name));
      return Failed();
    }
    if (!options_.useDamaged) {
      const std::string hole = HoleInText(tape);
      if (!hole.empty()) {
        outcome_.Error(name, "the text would have a hole (" + hole +
                                 "): no text written; --damaged writes it as read");
        return Failed();
      }
    }
    outcome_.Output(TextName(name), Text());
  }

  void ConvertRecording(const tape::Tape& tape) {
    const bool wholeTape = TellAccount(tape);
    if (!wholeTape) Failed();
    std::vector<const tape::Record*> texts;
    std::vector<const tape::Record*> programs;
    for (const tape::Record& record : tape.records) {
      LoadRecord(tape.file, record);
      outcome_.Line(state_->TapeInfoLine());
      InformTextEnd(record.data, record.address);
      if (!Usable(record)) continue;
      (state_->LoadedKind() != TapeKind::NotText ? texts : programs).push_back(&record);
    }
    if (options_.listing && !programs.empty()) {
      WriteTexts(tape, texts);
      return Offer(tape.file, RecordListings(tape, programs, texts.empty()));
    }
    const bool anyUsable = std::any_of(tape.records.begin(), tape.records.end(),
                                       [this](const tape::Record& r) { return Usable(r); });
    if (texts.empty()) {
      outcome_.Error(tape.file, anyUsable ? "Not a text file" : tape::NothingUsableReason(tape));
      return Failed();
    }
    WriteTexts(tape, texts);
  }

  // Text records each as a text: a lone one named as its file's text,
  // several "NAME-ID.asm" each.
  void WriteTexts(const tape::Tape& tape, const std::vector<const tape::Record*>& texts) {
    const std::vector<std::string> names = RecordFileNames(tape.file, texts, ".asm");
    for (std::size_t index = 0; index < texts.size(); ++index) {
      LoadRecord(tape.file, *texts[index]);
      outcome_.Output(names[index], Text());
    }
  }

  // --listing: a tape that is no text as a listing; a binary dump has no
  // address to list it at.
  void ListImage(const tape::Tape& tape) {
    if (!tape.image.HasAddress()) {
      outcome_.Error(tape.file, "Not a text file; a binary dump has no address for a listing "
                                "(vellmor-tape list --address HHHH)");
      return Failed();
    }
    Offer(tape.file, {ImageListing(tape)});
  }

  // Each listing as a file, told as "FILE: WHAT -> NAME".
  void Offer(const std::string& file, const std::vector<TapeListing>& listings) {
    for (const TapeListing& listing : listings) {
      try {
        outcome_.Output(listing.name, listing::ListingText(listing.request));
      } catch (const std::invalid_argument& refusal) {
        outcome_.Error(file, refusal.what());
        Failed();
        continue;
      }
      outcome_.Line(file + ": " + listing.what + " -> " + listing.name);
    }
  }

  static std::string TextName(const std::string& file) {
    return std::filesystem::path(file).replace_extension(".asm").string();
  }

  [[nodiscard]] std::string HoleInText(const tape::Tape& tape) const {
    if (tape.form != tape::TapeForm::PaperTape || !tape.image.HasAddress()) return {};
    const std::vector<std::uint8_t>& bytes = tape.image.bytes;
    std::optional<std::size_t> end;
    if (state_->LoadedKind() == TapeKind::MicroAde) end = MicroAdeTextEnd(bytes.data(), bytes.size());
    const std::uint32_t last =
        *tape.image.start + static_cast<std::uint32_t>(end.value_or(bytes.size() - 1));
    return tape::HoleInText(tape, last, end.has_value());
  }

  void InformTextEnd(const std::vector<std::uint8_t>& bytes, std::uint16_t start) {
    if (state_->LoadedKind() != TapeKind::MicroAde) return;
    const std::optional<std::size_t> end = MicroAdeTextEnd(bytes.data(), bytes.size());
    if (!end || *end + 1 >= bytes.size()) return;
    const std::size_t after = bytes.size() - *end - 1;
    outcome_.Line("text ends at " + tape::AddressText(static_cast<std::uint16_t>(start + *end)) +
                  "; " + Grouped(after) + (after == 1 ? " byte" : " bytes") + " after it " +
                  (after == 1 ? "was" : "were") + " not converted");
  }

  static std::string Grouped(std::size_t count) {
    std::string digits = std::to_string(count);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
  }

  static std::string NotTextReason(const std::string& name) {
    static const std::vector<std::string> kSoundExtensions = {
        ".wav", ".wave", ".aif", ".aiff", ".flac", ".ogg", ".au", ".snd", ".caf"};
    std::string extension = std::filesystem::path(name).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    const bool soundName = std::find(kSoundExtensions.begin(), kSoundExtensions.end(), extension) !=
                           kSoundExtensions.end();
    return soundName ? "neither a recording nor a dump Vellmor knows" : "Not a text file";
  }

  [[nodiscard]] bool Usable(const tape::Record& record) const {
    return tape::IsUsable(record, ReadOptions().choice);
  }

  void LoadRecord(const std::string& file, const tape::Record& record) {
    Load(file, tape::RecordOriginText(record), record.data);
  }

  void Load(const std::string& name, const std::string& origin,
            const std::vector<std::uint8_t>& bytes) {
    state_->Init();
    // Never larger than memory: the load cannot refuse it.
    (void)state_->LoadJuniorBytes(
        name, origin, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  // The loaded text, as the converter writes it into its file.
  [[nodiscard]] std::string Text() const {
    return state_->IsMicroAde
               ? MicroAdeText(state_->JuniorBuffer, state_->BufferCount, options_.lineEnding,
                              options_.controls)
               : CWMoserText(state_->JuniorBuffer, state_->BufferCount, options_.lineEnding,
                             options_.controls);
  }

  PageOptions options_;
  Outcome outcome_;
  std::vector<tape::RecordingReading> takes_;
  std::unique_ptr<ConversionState> state_ = std::make_unique<ConversionState>();
};

// The packed outcome stays here until the page has copied it out.
std::string lastPacked;

const std::uint8_t* Hand(const Outcome& outcome, std::uint32_t* size) {
  lastPacked = outcome.Packed();
  *size = static_cast<std::uint32_t>(lastPacked.size());
  return reinterpret_cast<const std::uint8_t*>(lastPacked.data());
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
using vellmor::web::PlanarSound;
using vellmor::web::SoundReading;

extern "C" {

// 0 dump or paper tape, 1 recording, 2 MPEG audio (see SoundKindOfHead).
int vellmor_sound_kind(const char* head, std::uint32_t size) {
  return vellmor::web::SoundKindOfHead(std::string_view(head, size));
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

// Room for a recording's samples, filled channel by channel by the page.
PlanarSound* vellmor_sound_new(int sampleRate, int channels, std::uint32_t frames) {
  return new PlanarSound(sampleRate, channels, frames);
}

float* vellmor_sound_channel(PlanarSound* sound, int channel) {
  return sound->ChannelData(static_cast<std::size_t>(channel));
}

// The reading of the samples, which it takes over.
SoundReading* vellmor_reading_new(const char* name, PlanarSound* sound) {
  return new SoundReading(std::unique_ptr<PlanarSound>(sound), name);
}

// Reads up to `blocks` more blocks: 1 once all is read.
int vellmor_reading_step(SoundReading* reading, std::uint32_t blocks) {
  return reading->Step(blocks) ? 1 : 0;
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

}  // extern "C"
