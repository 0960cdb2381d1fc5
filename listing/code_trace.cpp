// SPDX-License-Identifier: MIT
#include "code_trace.h"

namespace vellmor::listing {

// The view keeps a reference to image.bytes, so the image must outlive it. With no address the
// constructor returns early, leaving first() at 0 and last() at -1, and InRange() then rejects
// every address.
ImageView::ImageView(const tape::MemoryImage& image) : bytes_(image.bytes) {
  if (!image.HasAddress()) return;
  first_ = *image.start;
  // The end is inclusive: three bytes from $0200 give a last_ of $0202.
  last_ = first_ + static_cast<int>(image.bytes.size()) - 1;
  loaded_.assign(image.bytes.size(), true);
  for (const tape::Gap& gap : image.gaps) {
    for (int address = gap.first; address <= gap.last; ++address) {
      // The range check drops the parts of a gap outside the image, which would otherwise index
      // past loaded_.
      if (InRange(address)) loaded_[static_cast<std::size_t>(address - first_)] = false;
    }
  }
}

int Instruction::RawBranchTarget() const {
  // The offset is signed and counts from the byte after the two-byte branch: at $0200, operand $FE
  // is -2 and leads back to $0200. The sum stays unmasked so that a caller can see it leave 0 to
  // $FFFF.
  return address + 2 + static_cast<std::int8_t>(operand & 0xFF);
}

bool Instruction::HasTarget() const {
  const Mode mode = info->mode;
  return mode != Mode::Implied && mode != Mode::Accumulator && mode != Mode::Immediate;
}

std::uint16_t Instruction::Target() const {
  // Masking wraps the target as a 16-bit address: $FFF0 with operand $7F gives $10071 raw, $0071
  // here.
  if (info->mode == Mode::Relative) return static_cast<std::uint16_t>(RawBranchTarget() & 0xFFFF);
  return operand;
}

bool DecodeAt(const ImageView& view, int address, Instruction& out) {
  // All checks come before the first write to out, so a failed decode leaves it unchanged.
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
  // The low byte comes first: $34 then $12 make $1234.
  if (operandSize == 2) out.operand |= static_cast<std::uint16_t>(view.ByteAt(address + 2) << 8);
  return true;
}

namespace {

// A branch its flow cannot fall through: the instruction just before it
// settles the flag it tests, as in "clc, bcc" or "lda #$00, beq", the ways
// a 6502 program branches always.
bool AlwaysTaken(const Instruction& previous, const Instruction& branch) {
  const int value = previous.operand & 0xFF;
  switch (previous.opcode) {
    case 0x18: return branch.opcode == 0x90;  // clc, bcc
    case 0x38: return branch.opcode == 0xB0;  // sec, bcs
    case 0xB8: return branch.opcode == 0x50;  // clv, bvc
    case 0xA9:                                // lda #, ldx #, ldy #
    case 0xA2:
    case 0xA0:
      switch (branch.opcode) {
        case 0xF0: return value == 0;      // beq
        case 0xD0: return value != 0;      // bne
        case 0x10: return value < 0x80;    // bpl
        case 0x30: return value >= 0x80;   // bmi
        default: break;
      }
      break;
    default: break;
  }
  return false;
}

}  // namespace

std::vector<bool> TraceCode(const ImageView& view, const std::vector<int>& entries) {
  std::vector<bool> starts(static_cast<std::size_t>(view.last() - view.first() + 1), false);
  // Branches taken as always taken; another way into one may fall through.
  std::vector<bool> settled(starts.size(), false);
  const auto offset = [&view](int address) { return static_cast<std::size_t>(address - view.first()); };
  // Reversed because the work is taken from the back, so the first entry is traced first.
  std::vector<int> pending(entries.rbegin(), entries.rend());
  while (!pending.empty()) {
    int address = pending.back();
    pending.pop_back();
    // A second arrival at a settled branch may hold other flags, so the trace resumes behind its
    // two bytes. Clearing the mark lets this happen only once per branch, which keeps loops
    // finite.
    if (view.Loaded(address) && starts[offset(address)] && settled[offset(address)]) {
      settled[offset(address)] = false;
      pending.push_back(address + 2);
      continue;
    }
    Instruction previous;
    bool hasPrevious = false;
    Instruction instruction;
    // Loaded() must come first, as it guards the index into starts.
    while (view.Loaded(address) && !starts[offset(address)] && DecodeAt(view, address, instruction)) {
      starts[offset(address)] = true;
      const Flow flow = instruction.info->flow;
      if (flow == Flow::Branch || flow == Flow::Call || flow == Flow::Jump) {
        pending.push_back(instruction.Target());
      }
      if (flow == Flow::Jump || flow == Flow::Stop) break;
      if (flow == Flow::Branch && hasPrevious && AlwaysTaken(previous, instruction)) {
        settled[offset(address)] = true;
        break;
      }
      previous = instruction;
      hasPrevious = true;
      address += instruction.size();
    }
  }
  return starts;
}

}  // namespace vellmor::listing
