// SPDX-License-Identifier: MIT
// Any bytes are a dump. Each input goes through the conversion state the way
// the programs load it (a real file, read to its end), then through both
// extraction routines and the text file writer, and every result must agree
// with a second, deliberately plain reading of the two layouts below.
//
// The same bytes are then read as a tape in any form: when they are a paper
// tape, its records, faults and memory image must agree with a plain reading
// of the paper-tape text, and the image punched again must read back the same.
// (Listing the bytes as a program is listing_fuzz.cpp's: a listing of up to
// 64 KiB takes a thousand times longer than reading the same bytes.)

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "conversion_state.h"
#include "io_failure.h"
#include "output_text_file.h"
#include "paper_tape.h"
#include "tape_file.h"
#include "tape_text.h"

namespace {

using vellmor::ConversionState;
using vellmor::LoadOutcome;
using vellmor::TapeKind;

// The layouts read one byte at a time straight from the file's bytes: no
// buffer, no runs, no shared constants with the core. Past the end of the
// file a dump reads as zero, as in a freshly loaded buffer.
class PlainReading {
 public:
  PlainReading(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  [[nodiscard]] bool Fits() const { return size_ <= 65536; }

  [[nodiscard]] TapeKind Kind() const {
    if (ByteAt(0) == 13) return TapeKind::MicroAde;
    if (ByteAt(0) == 16 && ByteAt(1) == 0) return TapeKind::CWMoser;
    return TapeKind::NotText;
  }

  // Text from offset 3; CR closes a line and two bytes after it are not
  // text; "@" or the end of the file closes the text, and a line still open
  // then is kept unless it is empty.
  [[nodiscard]] std::string MicroAdeText(const std::string& ending) const {
    std::string text;
    std::string line;
    std::size_t at = 3;
    while (at < size_ && data_[at] != '@') {
      const std::uint8_t byte = data_[at];
      if (byte == 13) {
        text += line + ending;
        line.clear();
        at += 3;
        continue;
      }
      if (byte >= 32) line += static_cast<char>(byte);
      at += 1;
    }
    if (!line.empty()) text += line + ending;
    return text;
  }

  // Text from offset 2; every byte carries a character in its low seven
  // bits, the top bit closes the line and two bytes after it are not text.
  // A line the data leaves open is lost.
  [[nodiscard]] std::string CWMoserText(const std::string& ending) const {
    std::string text;
    std::string line;
    std::size_t at = 2;
    while (at < size_) {
      const std::uint8_t byte = data_[at];
      const std::uint8_t character = byte % 128;
      if (character >= 32) line += static_cast<char>(character);
      if (byte >= 128) {
        text += line + ending;
        line.clear();
        at += 3;
      } else {
        at += 1;
      }
    }
    return text;
  }

 private:
  [[nodiscard]] std::uint8_t ByteAt(std::size_t at) const { return at < size_ ? data_[at] : 0; }

  const std::uint8_t* data_;
  std::size_t size_;
};

// Paper tape read the long way: the whole record's digits are checked
// before any is used, lines are counted one character at a time, memory is
// a map from address to byte.
class PlainPaperTape {
 public:
  struct Record {
    unsigned address;
    std::vector<std::uint8_t> data;
    bool good;
  };

  PlainPaperTape(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
    std::size_t at = 0;
    while (at < size && IsLeading(data[at])) ++at;
    isTape_ = at < size && data[at] == ';' && HexDigitsFrom(at + 1) >= 6;
    if (isTape_) Read();
    // A Micro Ade dump whose first line starts as a record stays a dump
    // when no record of it reads (a last record alone proves nothing).
    const bool anyGood = std::any_of(records_.begin(), records_.end(),
                                     [](const Record& record) { return record.good; });
    if (isTape_ && !anyGood && size > 3 && data[0] == 13 && data[3] == ';' &&
        size <= 65536) {
      isTape_ = false;
    }
  }

  [[nodiscard]] bool IsTape() const { return isTape_; }
  [[nodiscard]] const std::vector<Record>& Records() const { return records_; }
  [[nodiscard]] const std::vector<int>& FaultLines() const { return faultLines_; }

  // The good records laid into memory: first address and bytes.
  [[nodiscard]] std::pair<long, std::vector<std::uint8_t>> Image() const {
    std::map<unsigned, std::uint8_t> memory;
    for (const Record& record : records_) {
      if (!record.good) continue;
      for (std::size_t at = 0; at < record.data.size(); ++at) {
        memory[record.address + static_cast<unsigned>(at)] = record.data[at];
      }
    }
    if (memory.empty()) return {-1, {}};
    const unsigned first = memory.begin()->first;
    std::vector<std::uint8_t> bytes(memory.rbegin()->first - first + 1, 0);
    for (const auto& [address, byte] : memory) bytes[address - first] = byte;
    return {first, bytes};
  }

 private:
  static bool IsLeading(std::uint8_t byte) {
    return byte == 13 || byte == 10 || byte == 0 || byte == 19 || byte == 32 || byte == 9;
  }
  static int Hex(std::uint8_t byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    return -1;
  }
  [[nodiscard]] std::size_t HexDigitsFrom(std::size_t at) const {
    std::size_t count = 0;
    while (at + count < size_ && Hex(data_[at + count]) >= 0) ++count;
    return count;
  }
  [[nodiscard]] unsigned ByteAt(std::size_t at) const {
    return static_cast<unsigned>(Hex(data_[at]) * 16 + Hex(data_[at + 1]));
  }

  void Read() {
    int line = 1;
    int seen = 0;
    std::size_t at = 0;
    while (at < size_) {
      if (data_[at] != ';') {
        if (data_[at] == 10 || (data_[at] == 13 && (at + 1 >= size_ || data_[at + 1] != 10))) {
          ++line;
        }
        ++at;
        continue;
      }
      const std::size_t digits = HexDigitsFrom(at + 1);
      const unsigned count = digits >= 2 ? ByteAt(at + 1) : 0;
      const std::size_t needed = 2 + 4 + 2 * count + 4;
      if (ended_ && digits >= 2) {  // a record after the last one: two tapes joined
        faultLines_.push_back(line);
        ended_ = false;
        seen = 0;
      }
      if (digits < needed) {
        if (count != 0) ++seen;
        faultLines_.push_back(line);
        at += 1 + digits;  // the character that is not a digit is looked at again
        continue;
      }
      const unsigned address = ByteAt(at + 3) * 256 + ByteAt(at + 5);
      unsigned sum = count + ByteAt(at + 3) + ByteAt(at + 5);
      std::vector<std::uint8_t> bytes;
      for (unsigned index = 0; index < count; ++index) {
        bytes.push_back(static_cast<std::uint8_t>(ByteAt(at + 7 + 2 * index)));
        sum += bytes.back();
      }
      const unsigned checksum = ByteAt(at + 7 + 2 * count) * 256 + ByteAt(at + 9 + 2 * count);
      const bool good = checksum == sum % 65536;
      at += 1 + needed;
      for (std::size_t after = at; after < size_; ++after) {
        const std::uint8_t ch = data_[after];
        if (ch == ';' || ch == 13 || ch == 10) break;
        if (ch != 0 && ch != 19 && ch != 32 && ch != 9) {
          faultLines_.push_back(line);
          break;
        }
      }
      if (count == 0) {
        if (!good) faultLines_.push_back(line);
        if (static_cast<int>(address) != seen) faultLines_.push_back(line);
        ended_ = true;
        continue;
      }
      ++seen;
      if (!good) faultLines_.push_back(line);
      if (address + count > 65536) {
        faultLines_.push_back(line);
        continue;
      }
      records_.push_back({address, bytes, good});
    }
    if (!ended_) faultLines_.push_back(line);  // no last record
  }

  const std::uint8_t* data_;
  std::size_t size_;
  bool isTape_ = false;
  bool ended_ = false;  // the last record was read, and nothing after it
  std::vector<Record> records_;
  std::vector<int> faultLines_;
};

[[noreturn]] void Disagree(const char* what, const std::uint8_t* data, std::size_t size) {
  std::fprintf(stderr, "tape_fuzz: %s (input of %zu bytes:", what, size);
  for (std::size_t at = 0; at < size && at < 64; ++at) std::fprintf(stderr, " %02X", data[at]);
  std::fprintf(stderr, "%s)\n", size > 64 ? " ..." : "");
  std::abort();
}

void Require(bool holds, const char* what, const std::uint8_t* data, std::size_t size) {
  if (!holds) Disagree(what, data, size);
}

// An in-memory file with a real path, so the state opens and reads it the
// way it opens a dump on disk.
class MemoryFile {
 public:
  explicit MemoryFile(const char* name) : fd_(::memfd_create(name, MFD_CLOEXEC)) {
    if (fd_ < 0) {
      std::perror("tape_fuzz: memfd_create");
      std::abort();
    }
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile() { ::close(fd_); }

  [[nodiscard]] std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  void Fill(const std::uint8_t* data, std::size_t size) const {
    if (::ftruncate(fd_, 0) != 0) Fail("ftruncate");
    std::size_t done = 0;
    while (done < size) {
      const ssize_t put = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (put <= 0) Fail("pwrite");
      done += static_cast<std::size_t>(put);
    }
  }

  [[nodiscard]] std::string Contents() const {
    std::string contents;
    char chunk[4096];
    for (off_t at = 0;; at += 4096) {
      const ssize_t got = ::pread(fd_, chunk, sizeof chunk, at);
      if (got < 0) Fail("pread");
      if (got == 0) break;
      contents.append(chunk, static_cast<std::size_t>(got));
    }
    return contents;
  }

 private:
  [[noreturn]] static void Fail(const char* call) {
    std::perror(call);
    std::abort();
  }

  int fd_;
};

std::string Extracted(TapeKind kind, const ConversionState& state, vellmor::LineEnding ending) {
  return kind == TapeKind::MicroAde
             ? vellmor::MicroAdeText(state.JuniorBuffer, state.BufferCount, ending)
             : vellmor::CWMoserText(state.JuniorBuffer, state.BufferCount, ending);
}

}  // namespace

// Any bytes as a tape in any form, against the plain paper-tape reading.
void CheckAsTape(const std::uint8_t* data, std::size_t size) {
  const PlainPaperTape plain(data, size);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const vellmor::tape::Tape tape = vellmor::tape::TapeFromBytes(bytes, "fuzz");
  if (!plain.IsTape()) {
    Require(tape.form == vellmor::tape::TapeForm::BinaryDump, "dump read as a paper tape", data,
            size);
    Require(size <= 65536 ? tape.image.bytes.size() == size : !tape.refusal.empty(),
            "dump not read as it is", data, size);
    return;
  }
  Require(tape.form == vellmor::tape::TapeForm::PaperTape, "paper tape not recognised", data,
          size);
  Require(tape.records.size() == plain.Records().size(), "record count differs", data, size);
  for (std::size_t index = 0; index < tape.records.size(); ++index) {
    const auto& record = tape.records[index];
    const auto& expected = plain.Records()[index];
    Require(record.address == expected.address && record.data == expected.data &&
                record.checksumGood == expected.good,
            "record differs", data, size);
  }
  Require(tape.faults.size() == plain.FaultLines().size(), "fault count differs", data, size);
  for (std::size_t index = 0; index < tape.faults.size(); ++index) {
    Require(tape.faults[index].where == "line " + std::to_string(plain.FaultLines()[index]),
            "fault line differs", data, size);
  }
  const auto [first, image] = plain.Image();
  Require(tape.image.bytes == image, "image differs", data, size);
  Require(first < 0 ? !tape.image.HasAddress() : tape.image.start == first, "image start differs",
          data, size);

  // Punched again and read back: the same image, with no fault.
  if (!tape.image.HasAddress()) return;
  const std::string punched = vellmor::tape::PaperTapeText(tape.image);
  const vellmor::tape::Tape again = vellmor::tape::TapeFromBytes(punched, "again");
  Require(again.faults.empty() && again.image.bytes == tape.image.bytes &&
              again.image.start == tape.image.start && again.image.gaps == tape.image.gaps,
          "punched image reads back otherwise", data, size);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const MemoryFile dump("dump");
  static const MemoryFile text("text");
  // One state for the whole run, as in a batch: whatever one dump leaves in
  // it must not show in the next.
  static ConversionState state;

  CheckAsTape(data, size);

  const PlainReading plain(data, size);
  dump.Fill(data, size);
  state.Init();
  state.OpenJuniorFile(dump.Path());
  const LoadOutcome outcome = state.LoadJuniorFile();

  Require(!state.JuniorFileIsOpen, "dump left open after loading", data, size);
  if (!plain.Fits()) {
    Require(outcome == LoadOutcome::TooLarge, "oversized dump not refused", data, size);
    Require(state.BufferCount == 0 && state.LoadedKind() == TapeKind::NotText,
            "refused dump left something loaded", data, size);
    return 0;
  }
  Require(outcome == LoadOutcome::Loaded, "dump not loaded", data, size);
  Require(state.BufferCount == static_cast<std::int32_t>(size), "wrong byte count", data, size);
  const std::uint8_t* const loaded = state.JuniorBuffer.data();
  Require(size == 0 || std::memcmp(loaded, data, size) == 0, "buffer is not the dump", data, size);
  // Zero when the first byte is and each of the rest equals the one before:
  // one memcmp, where a loop over the 64 KiB would have the coverage
  // instrumentation look at every byte of every run.
  const std::size_t rest = state.JuniorBuffer.size() - size;
  Require(rest == 0 || (loaded[size] == 0 && std::memcmp(loaded + size, loaded + size + 1, rest - 1) == 0),
          "buffer not zero past the dump", data, size);
  const TapeKind kind = plain.Kind();
  Require(state.LoadedKind() == kind, "wrong kind", data, size);

  Require(Extracted(TapeKind::MicroAde, state, vellmor::LineEnding::CrLf) ==
              plain.MicroAdeText("\r\n"),
          "Micro Ade text differs", data, size);
  Require(Extracted(TapeKind::CWMoser, state, vellmor::LineEnding::CrLf) ==
              plain.CWMoserText("\r\n"),
          "CW Moser text differs", data, size);
  if (kind == TapeKind::NotText) return 0;
  Require(Extracted(kind, state, vellmor::LineEnding::Lf) ==
              (kind == TapeKind::MicroAde ? plain.MicroAdeText("\n") : plain.CWMoserText("\n")),
          "LF text differs", data, size);

  // The text file as the programs write it.
  try {
    state.CreateAsmFile(text.Path());
    state.ConvertLoadedDump();
    state.CloseAsmFile();
  } catch (const vellmor::IoFailure& failure) {
    Disagree(failure.what(), data, size);
  }
  Require(!state.AsmFileIsOpen, "text file left open", data, size);
  Require(text.Contents() == (kind == TapeKind::MicroAde ? plain.MicroAdeText("\r\n")
                                                           : plain.CWMoserText("\r\n")),
          "written text differs", data, size);
  return 0;
}
