// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "input_file.h"
#include "output_text_file.h"
#include "tape_text.h"

namespace vellmor {

enum class LoadOutcome {
  NothingOpen,  // the dump was not opened: nothing to read
  TooLarge,     // more than kJuniorBufferSize bytes: refused, nothing loaded
  Loaded,       // the buffer holds the dump and the kind flags are set
};

// Everything a conversion shares between the open and the convert command.
// The program holds exactly one; files are opened and closed within one
// command, and Init() closes whatever a failed command left open.
class ConversionState {
 public:
  std::string JuniorFileName;  // the dump chosen last
  // Where in memory the loaded bytes came from, e.g. "[$2000-$2FFF]" for a
  // paper tape; empty for a dump, which has no address.
  std::string JuniorOrigin;
  std::string AsmFileName;     // the text file chosen last
  InputFile JuniorFile;
  OutputTextFile AsmFile;
  bool JuniorFileIsOpen = false;
  bool AsmFileIsOpen = false;
  bool IsMicroAde = false;
  bool IsCWMoser = false;
  // Past BufferCount the buffer is always zero, so nothing an earlier dump
  // left can leak into detection or text.
  TapeBuffer JuniorBuffer{};
  std::int32_t BufferCount = 0;
  // A setting of the user's, not of one conversion: Init() keeps it.
  ControlCodes KeptControls = ControlCodes::DropAll;

  // Back to idle: closes what is marked open, forgets the kind.
  void Init();

  // Opening the dump: sets JuniorFileName first, then opens it. Throws IoFailure.
  void OpenJuniorFile(const std::string& path);
  void OpenStandardInput(const std::string& shownName);
  // Reads the opened dump into the buffer, closes it and detects its kind.
  // Read and close failures throw IoFailure.
  LoadOutcome LoadJuniorFile();
  // Loads bytes read elsewhere (a tape's memory image) as the dump `name`
  // with its `origin`, exactly as a dump file of these bytes would load.
  LoadOutcome LoadJuniorBytes(const std::string& name, const std::string& origin,
                              std::string_view bytes);
  [[nodiscard]] TapeKind LoadedKind() const;
  // The report of the loaded dump, for the information box and the converter.
  [[nodiscard]] std::string TapeInfoLine() const;

  // Creates the text file and marks it open. Throws IoFailure.
  void CreateAsmFile(const std::string& path,
                     OutputTextFile::CreateMode mode = OutputTextFile::CreateMode::Replace,
                     LineEnding ending = LineEnding::CrLf);
  void AttachAsmFile(OutputTextFile file, const std::string& shownName);
  void ConvertMicroAde();
  void ConvertCWMoser();
  // Runs the routine that matches the loaded kind.
  void ConvertLoadedDump();
  // Closes the text file. Throws IoFailure; the flag stays set after a
  // failure, but the handle is gone, so Init() does not report it again.
  void CloseAsmFile();

 private:
  void ClearBufferFrom(std::int32_t count);
  // The end of every load: the buffer holds `count` bytes, or nothing when
  // the dump was too large; sets the kind flags.
  LoadOutcome FinishLoad(std::int32_t count, bool tooLarge);
};

}  // namespace vellmor
