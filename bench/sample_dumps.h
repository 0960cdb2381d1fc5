// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>
#include <vector>

#include "tape_text.h"

namespace vellmor::bench {

// What the text of a made-up dump looks like; each shape stresses another path.
enum class TextShape {
  Dense,         // assembler lines of typical length
  ShortLines,    // lines of zero to three characters: the line end dominates
  LongLines,     // lines of a few thousand characters: the run copy dominates
  ControlCodes,  // every byte value a line may hold, control codes among them
};

struct SampleDump {
  std::string_view name;
  TapeKind kind;
  TextShape shape;
};

// Every kind with every shape, named "MicroAde/Dense" and so on.
[[nodiscard]] const std::vector<SampleDump>& AllSampleDumps();

// A dump of exactly `size` bytes (at most 65536) of the given kind and shape.
[[nodiscard]] std::vector<std::uint8_t> MakeDump(TapeKind kind, TextShape shape, std::size_t size);

}  // namespace vellmor::bench
