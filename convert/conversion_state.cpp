// SPDX-License-Identifier: MIT
#include "conversion_state.h"

#include <algorithm>
#include <cstring>

#include "io_failure.h"

namespace vellmor {

// Carries one dump from file or memory to a text file through state that every step shares. A dump
// is opened and loaded, or handed over as bytes; both ways end in FinishLoad, which clears the
// rest of the buffer and sets the kind flags. A text file is then created or attached,
// ConvertLoadedDump writes to it by those flags, and CloseAsmFile ends the conversion. Init brings
// the state back to idle between runs and goes by the two open flags, so each is set only once its
// file is really there.
void ConversionState::Init() {
  if (JuniorFileIsOpen) {
    JuniorFile.Close();
    JuniorFileIsOpen = false;
  }
  if (AsmFileIsOpen) {
    AsmFile.Close();
    AsmFileIsOpen = false;
  }
  IsMicroAde = false;
  IsCWMoser = false;
}

void ConversionState::OpenJuniorFile(const std::string& path) {
  JuniorFileName = path;
  JuniorOrigin.clear();
  JuniorFile = InputFile::Open(path);
  JuniorFileIsOpen = true;
}

void ConversionState::OpenStandardInput(const std::string& shownName) {
  JuniorFileName = shownName;
  JuniorOrigin.clear();
  JuniorFile = InputFile::StandardInput();
  JuniorFileIsOpen = true;
}

// The kind flags are cleared first, so a load that fails cannot leave the kind of an earlier dump
// behind.
LoadOutcome ConversionState::LoadJuniorFile() {
  IsMicroAde = false;
  IsCWMoser = false;
  if (!JuniorFileIsOpen) {
    ClearBufferFrom(0);
    return LoadOutcome::NothingOpen;
  }

  BufferCount = 0;
  std::size_t count = 0;
  bool tooLarge = false;
  try {
    count = JuniorFile.ReadUpTo(JuniorBuffer.data(), JuniorBuffer.size());
    // Asked only when the buffer is full: a dump of exactly the buffer's size is accepted, one
    // byte more is too large. The byte HasMore reads is lost, which does no harm because the file
    // is closed next.
    tooLarge = count == JuniorBuffer.size() && JuniorFile.HasMore();
  } catch (...) {
    ClearBufferFrom(0);  // a half-read dump is no dump; the file stays open for Init()
    throw;
  }

  try {
    JuniorFile.Close();
  } catch (...) {
    ClearBufferFrom(0);
    throw;
  }
  JuniorFileIsOpen = false;
  return FinishLoad(static_cast<std::int32_t>(count), tooLarge);
}

LoadOutcome ConversionState::LoadJuniorBytes(const std::string& name, const std::string& origin,
                                             std::string_view bytes) {
  Init();
  JuniorFileName = name;
  JuniorOrigin = origin;
  const bool tooLarge = bytes.size() > JuniorBuffer.size();
  // The size is tested before the copy, so it cannot run past the buffer; empty input skips
  // memcpy, as its pointer may be null.
  if (!tooLarge && !bytes.empty()) std::memcpy(JuniorBuffer.data(), bytes.data(), bytes.size());
  return FinishLoad(tooLarge ? 0 : static_cast<std::int32_t>(bytes.size()), tooLarge);
}

LoadOutcome ConversionState::FinishLoad(std::int32_t count, bool tooLarge) {
  // The read overwrote the front of the buffer, so only what lies past the
  // dump is cleared: clearing all of it first would write 64 KiB for nothing
  // on every load.
  ClearBufferFrom(tooLarge ? 0 : count);
  IsMicroAde = false;
  IsCWMoser = false;
  if (tooLarge) return LoadOutcome::TooLarge;

  // Detection gets the whole buffer and no count, so the part past the dump must already be zero.
  const TapeKind kind = DetectTapeKind(JuniorBuffer);
  IsMicroAde = kind == TapeKind::MicroAde;
  IsCWMoser = kind == TapeKind::CWMoser;
  return LoadOutcome::Loaded;
}

TapeKind ConversionState::LoadedKind() const {
  if (IsMicroAde) return TapeKind::MicroAde;
  if (IsCWMoser) return TapeKind::CWMoser;
  return TapeKind::NotText;
}

std::string ConversionState::TapeInfoLine() const {
  const std::string name = NamePart(JuniorFileName);
  // The qualifier is needed: inside the class the plain name finds this method, which hides the
  // free function.
  return vellmor::TapeInfoLine(LoadedKind(), JuniorOrigin.empty() ? name : name + " " + JuniorOrigin,
                               BufferCount);
}

void ConversionState::CreateAsmFile(const std::string& path, OutputTextFile::CreateMode mode,
                                    LineEnding ending) {
  AsmFileName = path;
  AttachAsmFile(OutputTextFile::Create(path, mode, ending), path);
}

void ConversionState::AttachAsmFile(OutputTextFile file, const std::string& shownName) {
  // A file left open by an earlier failed conversion already had its failure
  // reported; it is let go here so that the flag describes the new file.
  AsmFileName = shownName;
  AsmFile = std::move(file);
  AsmFileIsOpen = true;
}

void ConversionState::ConvertMicroAde() {
  AsmFile.Write(MicroAdeText(JuniorBuffer, BufferCount, AsmFile.lineEnding(), KeptControls));
}

void ConversionState::ConvertCWMoser() {
  AsmFile.Write(CWMoserText(JuniorBuffer, BufferCount, AsmFile.lineEnding(), KeptControls));
}

// Whatever is not marked MicroAde goes to the CW Moser routine, so check LoadedKind() first; the
// text file must be open too.
void ConversionState::ConvertLoadedDump() {
  if (IsMicroAde) {
    ConvertMicroAde();
  } else {
    ConvertCWMoser();
  }
}

void ConversionState::CloseAsmFile() {
  AsmFile.Close();
  AsmFileIsOpen = false;
}

// count must lie between 0 and the buffer's size; 0 empties the buffer, the full size clears
// nothing.
void ConversionState::ClearBufferFrom(std::int32_t count) {
  BufferCount = count;
  std::fill(JuniorBuffer.begin() + count, JuniorBuffer.end(), std::uint8_t{0});
}

}  // namespace vellmor
