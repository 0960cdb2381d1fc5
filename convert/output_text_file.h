#pragma once

#include <string>
#include <string_view>

#include "unique_fd.h"

namespace vellmor {

enum class LineEnding { CrLf, Lf };

[[nodiscard]] constexpr std::string_view LineEndingBytes(LineEnding ending) {
  return ending == LineEnding::CrLf ? std::string_view("\r\n") : std::string_view("\n");
}

// Where the extraction routines put their lines.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // The line's bytes unchanged, then the line ending.
  virtual void WriteLine(std::string_view line) = 0;
};

// Collects the text in memory: for tests, benchmarks and the fuzz harness.
class StringLineSink final : public LineSink {
 public:
  explicit StringLineSink(LineEnding ending = LineEnding::CrLf) : ending_(ending) {}
  void WriteLine(std::string_view line) override;
  [[nodiscard]] const std::string& text() const noexcept { return text_; }

 private:
  LineEnding ending_;
  std::string text_;
};

// The text file a conversion writes. Output is buffered; it reaches the file
// when the buffer fills and at the latest on Close().
class OutputTextFile final : public LineSink {
 public:
  enum class CreateMode {
    Replace,    // an existing file is emptied
    Exclusive,  // fail if the name exists (temporary files)
  };

  OutputTextFile() = default;

  // Throws IoFailure when the file cannot be created.
  [[nodiscard]] static OutputTextFile Create(const std::string& path, CreateMode mode,
                                             LineEnding ending);
  [[nodiscard]] static OutputTextFile StandardOutput(LineEnding ending);

  void WriteLine(std::string_view line) override;  // throws IoFailure
  // Writes out what is buffered and closes. Throws IoFailure; the handle is
  // released either way, and bytes that did not reach the file are dropped.
  void Close();
  [[nodiscard]] bool IsOpen() const noexcept { return fd_.isOpen(); }
  [[nodiscard]] int descriptor() const noexcept { return fd_.get(); }

 private:
  OutputTextFile(UniqueFd fd, LineEnding ending) : fd_(std::move(fd)), ending_(ending) {}
  void Flush();

  UniqueFd fd_;
  LineEnding ending_ = LineEnding::CrLf;
  std::string pending_;
};

}  // namespace vellmor
