// SPDX-License-Identifier: MIT
#include "any_tape.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <memory>

#include "checksum_repair.h"
#include "copies.h"
#include "input_file.h"
#include "io_failure.h"
#include "paper_tape.h"
#include "recording_time.h"
#include "tape_text.h"

namespace vellmor::tape {
namespace {

constexpr std::size_t kPeekSize = 4096;
constexpr const char* kUsedAnyway = " (data used anyway)";

// The marks sound containers start with (WAV, RF64, AIFF, FLAC, Ogg, AU,
// Sony Wave64, CAF). A dump that begins so is a damaged sound file far more
// likely than a program.
bool StartsAsSoundContainer(std::string_view head) {
  static constexpr std::array<const char*, 10> kMarks = {
      "RIFF", "RIFX", "RF64", "FORM", "fLaC", "OggS", ".snd", "dns.", "riff", "caff"};
  return std::any_of(kMarks.begin(), kMarks.end(), [&](const char* mark) {
    return head.size() >= 4 && head.compare(0, 4, mark) == 0;
  });
}

// MPEG audio has no header of its own, only frames (and perhaps an ID3 tag):
// a dump may start so by chance. Such files are never handed to libsndfile,
// whose MPEG reader would also talk on standard error about them.
bool StartsAsMpegAudio(std::string_view head) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
  if (head.size() >= 3 && head.compare(0, 3, "ID3") == 0) return true;
  return head.size() >= 2 && byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0;
}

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
  SF_INFO info{};
  const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> handle(
      sf_open(path.c_str(), SFM_READ, &info), &sf_close);
  if (!handle) return false;
  const int major = info.format & SF_FORMAT_TYPEMASK;
  return major != SF_FORMAT_RAW && major != SF_FORMAT_MPEG;
}

std::string HexByte(std::uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

std::string RecordName(const Record& record) {
  std::string text = RecordOriginText(record);
  return text.substr(1, text.size() - 2);
}

bool IsChecksumFault(const Fault& fault) { return fault.what == kChecksumError; }

}  // namespace

std::string RecordOriginText(const Record& record) {
  const std::string range =
      record.data.empty()
          ? AddressText(record.address)
          : RangeText(record.address,
                      static_cast<std::uint16_t>(record.address + record.data.size() - 1));
  return "[ID " + HexByte(record.id) + " " + range + "]";
}

std::string DoubtsText(const Record& record, std::size_t shown) {
  std::string text;
  const std::size_t listed = std::min(shown, record.doubts.size());
  for (std::size_t i = 0; i < listed; ++i) {
    const DoubtfulByte& doubt = record.doubts[i];
    if (!text.empty()) text += ", ";
    text += AddressText(static_cast<std::uint16_t>(record.address + doubt.offset)) + " " +
            AtRecordingTime(doubt.seconds);
  }
  if (record.doubts.size() > listed) {
    text += " and " + std::to_string(record.doubts.size() - listed) + " more";
  }
  return text;
}

bool IsRecording(const std::string& path) {
  const std::string head = Peek(path);
  if (LooksLikePaperTape(head)) return false;
  if (StartsAsSoundContainer(head)) return true;
  // A text dump reads as it always has, whatever else might claim it.
  if (DetectTapeKind(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()) !=
      TapeKind::NotText) {
    return false;
  }
  if (StartsAsMpegAudio(head)) return false;
  return LibsndfileOpens(path);
}

RecordingReading DecodeRecording(const std::string& path, const TapeReadOptions& options,
                                 const DecodeProgress& progress) {
  return DecodeSoundFile(path, options.channel, !options.channelChosen, progress);
}

Tape TapeFromRecordings(std::vector<RecordingReading> readings, const std::string& file,
                        const TapeReadOptions& options) {
  Tape tape;
  tape.form = TapeForm::Recording;
  tape.file = file;
  std::vector<Record> copies;
  for (RecordingReading& reading : readings) {
    if (reading.cancelled) {
      tape.cancelled = true;
      return tape;
    }
    tape.channel = reading.channel;
    std::move(reading.records.begin(), reading.records.end(), std::back_inserter(copies));
    // Checksum faults are judged again below, once the copies are merged.
    for (Fault& fault : reading.faults) {
      if (!IsChecksumFault(fault)) tape.faults.push_back(std::move(fault));
    }
  }
  tape.records = MergeCopies(copies);
  for (const Record& copy : copies) {
    if (copy.checksumGood || !copy.complete) continue;
    const auto merged = std::find_if(tape.records.begin(), tape.records.end(),
                                     [&](const Record& r) { return AreCopies(r, copy); });
    if (merged != tape.records.end() && merged->checksumGood) {
      tape.notes.push_back({AtRecordingTime(copy.origin.startSeconds),
                            RecordName(copy) + ": damaged copy, another copy read well"});
    }
  }
  for (const Record& record : tape.records) {
    const std::string repair = RepairText(record);
    if (!repair.empty()) {
      tape.notes.push_back({AtRecordingTime(record.origin.startSeconds), RecordName(record) + ": " + repair});
    }
  }
  for (const Record& record : tape.records) {
    if (record.checksumGood || !record.complete) continue;
    std::string what = RecordName(record) + ": " + kChecksumError;
    if (options.choice == RecordChoice::DamagedToo) what += kUsedAnyway;
    const std::string doubts = DoubtsText(record);
    if (!doubts.empty()) what += "; doubtful bytes " + doubts;
    tape.faults.push_back({AtRecordingTime(record.origin.startSeconds), what});
  }
  std::vector<Record> laid;
  for (const Record& record : tape.records) {
    if (record.complete && !RunsPastTop(record.address, record.data.size())) laid.push_back(record);
  }
  tape.image = LayOutRecords(laid, options.choice);
  return tape;
}

Tape ReadAnyTape(const std::string& path, const TapeReadOptions& options,
                 const DecodeProgress& progress) {
  if (!IsRecording(path)) return ReadTape(path, options);
  std::vector<RecordingReading> readings;
  readings.push_back(DecodeRecording(path, options, progress));
  return TapeFromRecordings(std::move(readings), path, options);
}

}  // namespace vellmor::tape
