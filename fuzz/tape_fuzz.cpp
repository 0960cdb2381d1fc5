// SPDX-License-Identifier: MIT
// Any bytes are a dump. Each input goes through the conversion state the way
// the programs load it (a real file, read to its end), then through both
// extraction routines and the text file writer, and every result must agree
// with a second, deliberately plain reading of the two layouts below.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "conversion_state.h"
#include "io_failure.h"
#include "output_text_file.h"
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const MemoryFile dump("dump");
  static const MemoryFile text("text");
  // One state for the whole run, as in a batch: whatever one dump leaves in
  // it must not show in the next.
  static ConversionState state;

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
  Require(std::equal(loaded, loaded + size, data), "buffer is not the dump", data, size);
  Require(std::all_of(loaded + size, loaded + state.JuniorBuffer.size(),
                      [](std::uint8_t byte) { return byte == 0; }),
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
