// SPDX-License-Identifier: MIT
#include "code_trace.h"

namespace vellmor::listing {

// Finds which bytes of a memory image are instructions by following the program's flow from its
// entry points. The view keeps which addresses a record loaded, the decoder reads one instruction
// through it, and the tracer queues the targets that decoding yields until no path is left.
// Addresses are ints here, so a loop or a step past $FFFF does not wrap to 0.
ImageView::ImageView(const tape::MemoryImage& image) : bytes_(image.bytes) {
  if (!image.HasAddress()) return;
  first_ = *image.start;
  last_ = first_ + static_cast<int>(image.bytes.size()) - 1;
  loaded_.assign(image.bytes.size(), true);
  for (const tape::Gap& gap : image.gaps) {
    for (int address = gap.first; address <= gap.last; ++address) {
      if (InRange(address)) loaded_[static_cast<std::size_t>(address - first_)] = false;
    }
  }
}

int Instruction::RawBranchTarget() const {
  // The offset is signed and counts from the end of the two-byte branch: $FE at $0200 gives $0200
  // again. The sum is left unwrapped and may lie below 0 or above $FFFF; Target() wraps it.
  return address + 2 + static_cast<std::int8_t>(operand & 0xFF);
}

bool Instruction::HasTarget() const {
  const Mode mode = info->mode;
  return mode != Mode::Implied && mode != Mode::Accumulator && mode != Mode::Immediate;
}

std::uint16_t Instruction::Target() const {
  if (info->mode == Mode::Relative) return static_cast<std::uint16_t>(RawBranchTarget() & 0xFFFF);
  return operand;
}

// Writes `out` only once every check has passed, so a refusal leaves it as it was. An instruction
// whose operand reaches an unloaded address is refused whole.
bool DecodeAt(const ImageView& view, int address, Instruction& out) {
  if (!view.Loaded(address)) return false;
  const Opcode& opcode = OpcodeOf(view.ByteAt(address));
  if (!opcode.documented()) return false;
  const int operandSize = OperandSize(opcode.mode);
  for (int offset = 1; offset <= operandSize; ++offset) {
    if (!view.Loaded(address + offset)) return false;
  }
  out.address = address;
  out.opcode = view.ByteAt(address);
  out.info = &opcode;
  out.operand = 0;
  if (operandSize >= 1) out.operand = view.ByteAt(address + 1);
  if (operandSize == 2) out.operand |= static_cast<std::uint16_t>(view.ByteAt(address + 2) << 8);
  return true;
}

std::vector<bool> TraceCode(const ImageView& view, const std::vector<int>& entries) {
  std::vector<bool> starts(static_cast<std::size_t>(view.last() - view.first() + 1), false);
  std::vector<int> pending(entries.rbegin(), entries.rend());
  while (!pending.empty()) {
    int address = pending.back();
    pending.pop_back();
    Instruction instruction;
    // A start already marked ends the path, so loops in the traced program terminate. Loaded() is
    // asked before the address is used as an index, since a target may lie outside the image.
    while (view.Loaded(address) && !starts[static_cast<std::size_t>(address - view.first())] &&
           DecodeAt(view, address, instruction)) {
      starts[static_cast<std::size_t>(address - view.first())] = true;
      const Flow flow = instruction.info->flow;
      if (flow == Flow::Branch || flow == Flow::Call || flow == Flow::Jump) {
        pending.push_back(instruction.Target());
      }
      if (flow == Flow::Jump || flow == Flow::Stop) break;
      address += instruction.size();
    }
  }
  return starts;
}

}  // namespace vellmor::listing
