// SPDX-License-Identifier: MIT
#include "tape_account.h"

#include <algorithm>
#include <limits>

namespace vellmor::tape {
namespace {

// The decimal number at `text` ("12", "02.347"), `text` left after it.
// Places need no more than that; strtod would bring the locale and a parser
// of every form of number into the page's module.
double DecimalAt(const char*& text) {
  double value = 0.0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10.0 + (*text - '0');
  if (*text == '.') {
    double scale = 0.1;
    for (++text; *text >= '0' && *text <= '9'; ++text, scale /= 10.0) value += (*text - '0') * scale;
  }
  return value;
}

// Where a remark stands within its file: "line 12" and "at 1:02.347" read
// as numbers that order alike; anything else comes last.
double PlaceOf(const std::string& where) {
  constexpr std::string_view kLine = "line ";
  constexpr std::string_view kAt = "at ";
  if (where.compare(0, kLine.size(), kLine) == 0) {
    const char* text = where.c_str() + kLine.size();
    return DecimalAt(text);
  }
  if (where.compare(0, kAt.size(), kAt) == 0) {
    const char* text = where.c_str() + kAt.size();
    const char* minutesAt = text;
    const double minutes = DecimalAt(text);
    if (text != minutesAt && *text == ':') {
      ++text;
      return minutes * 60.0 + DecimalAt(text);
    }
  }
  return std::numeric_limits<double>::infinity();
}

}  // namespace

std::vector<Remark> AccountOf(const Tape& tape) {
  std::vector<Remark> remarks;
  for (const Fault& fault : tape.faults) remarks.push_back({RemarkKind::Fault, fault});
  for (const Fault& note : tape.notes) remarks.push_back({RemarkKind::Note, note});
  // The files in the order they were read: the first remark of each.
  std::vector<std::string> files;
  for (const Remark& remark : remarks) {
    if (std::find(files.begin(), files.end(), remark.fault.file) == files.end()) {
      files.push_back(remark.fault.file);
    }
  }
  const auto fileRank = [&](const Remark& remark) {
    return std::find(files.begin(), files.end(), remark.fault.file) - files.begin();
  };
  std::stable_sort(remarks.begin(), remarks.end(), [&](const Remark& a, const Remark& b) {
    const auto rankA = fileRank(a);
    const auto rankB = fileRank(b);
    if (rankA != rankB) return rankA < rankB;
    return PlaceOf(a.fault.where) < PlaceOf(b.fault.where);
  });
  return remarks;
}

bool IsWhole(const Tape& tape) {
  if (!tape.refusal.empty() || tape.cancelled || !tape.faults.empty()) return false;
  if (tape.form == TapeForm::BinaryDump) return true;
  return std::any_of(tape.records.begin(), tape.records.end(),
                     [](const Record& record) { return record.checksumGood; });
}

void WriteAccount(const Tape& tape, const AccountVoice& voice, const AccountLines& out) {
  const std::string& ownFile = voice.fileName.empty() ? tape.file : voice.fileName;
  for (const Remark& remark : AccountOf(tape)) {
    const bool note = remark.kind == RemarkKind::Note;
    if (note && !voice.notes) continue;
    const Fault& fault = remark.fault;
    std::string file = fault.file;
    if (file.empty() && voice.namesOwnFile) file = ownFile;
    out((note ? voice.notePrefix : voice.faultPrefix) + (file.empty() ? "" : file + ": ") + fault.where +
        ": " + fault.what);
  }
}

}  // namespace vellmor::tape
