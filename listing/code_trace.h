// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "memory_image.h"
#include "opcodes.h"

namespace vellmor::listing {

// The loaded part of an image, by absolute address: what a trace may read.
class ImageView {
 public:
  explicit ImageView(const tape::MemoryImage& image);

  [[nodiscard]] int first() const { return first_; }
  [[nodiscard]] int last() const { return last_; }  // first() - 1 when empty
  // Within first()..last(), gaps included: such an address gets a label.
  [[nodiscard]] bool InRange(int address) const { return address >= first_ && address <= last_; }
  // Within range and loaded by a record.
  [[nodiscard]] bool Loaded(int address) const {
    return InRange(address) && loaded_[static_cast<std::size_t>(address - first_)];
  }
  [[nodiscard]] std::uint8_t ByteAt(int address) const {
    return bytes_[static_cast<std::size_t>(address - first_)];
  }

 private:
  int first_ = 0;
  int last_ = -1;
  const std::vector<std::uint8_t>& bytes_;
  std::vector<bool> loaded_;
};

// One instruction as it stands in memory.
struct Instruction {
  int address = 0;
  std::uint8_t opcode = 0;
  std::uint16_t operand = 0;  // the operand's value (a byte or a word), as stored
  const Opcode* info = nullptr;

  [[nodiscard]] int size() const { return 1 + OperandSize(info->mode); }
  // Branches: the target, and whether reaching it wraps around memory.
  [[nodiscard]] int RawBranchTarget() const;
  // The address the instruction reads, writes or goes to; none for the
  // implied, accumulator and immediate modes.
  [[nodiscard]] bool HasTarget() const;
  [[nodiscard]] std::uint16_t Target() const;
};

// The documented instruction at `address`, when all its bytes are loaded.
[[nodiscard]] bool DecodeAt(const ImageView& view, int address, Instruction& out);

// Follows the program from the entries: through branches both ways, into
// calls and their return, along absolute jumps; it stops at rts, rti, brk,
// an indirect jump, a byte that is no documented opcode and an instruction
// that does not lie wholly in loaded memory. The answer marks, per address
// from view.first(), where a reached instruction starts. Starts may overlap
// when one path jumps into the middle of another's instruction.
[[nodiscard]] std::vector<bool> TraceCode(const ImageView& view, const std::vector<int>& entries);

}  // namespace vellmor::listing
