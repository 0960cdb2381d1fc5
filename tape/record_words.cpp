// SPDX-License-Identifier: MIT
#include "record_words.h"

#include "hex_text.h"
#include "memory_image.h"
#include "recording_time.h"
#include "tape_text.h"
#include "tape_words.h"

namespace vellmor::tape {
namespace {

// Where a record stands: its line on a paper tape, its time span in a
// recording.
std::string PlaceOf(const Record& record) {
  if (record.origin.firstLine > 0) return "line " + std::to_string(record.origin.firstLine);
  return FormatRecordingTime(record.origin.startSeconds) + "-" +
         FormatRecordingTime(record.origin.endSeconds);
}

// A record read from one channel of a stereo recording says which.
std::string ChannelText(Channel channel) {
  switch (channel) {
    case Channel::Left: return ", left channel";
    case Channel::Right: return ", right channel";
    case Channel::Mix: break;
  }
  return "";
}

}  // namespace

std::string KindText(const std::vector<std::uint8_t>& bytes) {
  return TapeKindText(DetectTapeKind(bytes.data(), bytes.size()));
}

std::string RecordLine(TapeForm form, const Record& record) {
  // A paper tape has no record IDs.
  const std::string id = form == TapeForm::PaperTape ? "--" : HexByte(record.id);
  return "  " + PlaceOf(record) + ": ID " + id + ", " + RecordRange(record) + ", " + Counted(record.data.size(), "byte") + ", checksum " +
         (record.checksumGood ? "good" : "bad") + RepairCount(record) + ", " + KindText(record.data) +
         (record.complete ? "" : ", incomplete") + ChannelText(record.origin.channel) +
         (record.doubts.empty() ? "" : ", " + Counted(record.doubts.size(), "doubtful byte"));
}

}  // namespace vellmor::tape
