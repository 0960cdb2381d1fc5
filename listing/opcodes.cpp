// SPDX-License-Identifier: MIT
#include "opcodes.h"

#include <array>

namespace vellmor::listing {
namespace {

// Turns an opcode byte into its mnemonic, addressing mode and control flow, and answers size and
// address questions about a mode. The rows of the instruction set, one per documented opcode, are
// spread over a 256-entry table indexed by the byte, with the flow worked out on the way rather
// than written in the rows. That table is built on the first lookup and only read afterwards. The
// mode found there is what the operand functions take, so a caller looks up the byte first and
// then asks about its mode.
struct Entry {
  // Becomes the table index, so it must be unique among the rows: with two rows for one byte, the
  // later would replace the earlier.
  std::uint8_t byte;
  // Points to a string literal, which lives as long as the program, so the table can keep the bare
  // pointer.
  const char* mnemonic;
  Mode mode;
};

// The documented instruction set, one row per opcode.
constexpr Entry kInstructionSet[] = {
    {0x69, "adc", Mode::Immediate}, {0x65, "adc", Mode::ZeroPage},  {0x75, "adc", Mode::ZeroPageX},
    {0x6D, "adc", Mode::Absolute},  {0x7D, "adc", Mode::AbsoluteX}, {0x79, "adc", Mode::AbsoluteY},
    {0x61, "adc", Mode::IndirectX}, {0x71, "adc", Mode::IndirectY},
    {0x29, "and", Mode::Immediate}, {0x25, "and", Mode::ZeroPage},  {0x35, "and", Mode::ZeroPageX},
    {0x2D, "and", Mode::Absolute},  {0x3D, "and", Mode::AbsoluteX}, {0x39, "and", Mode::AbsoluteY},
    {0x21, "and", Mode::IndirectX}, {0x31, "and", Mode::IndirectY},
    {0x0A, "asl", Mode::Accumulator}, {0x06, "asl", Mode::ZeroPage}, {0x16, "asl", Mode::ZeroPageX},
    {0x0E, "asl", Mode::Absolute},  {0x1E, "asl", Mode::AbsoluteX},
    {0x90, "bcc", Mode::Relative},  {0xB0, "bcs", Mode::Relative},  {0xF0, "beq", Mode::Relative},
    {0x30, "bmi", Mode::Relative},  {0xD0, "bne", Mode::Relative},  {0x10, "bpl", Mode::Relative},
    {0x50, "bvc", Mode::Relative},  {0x70, "bvs", Mode::Relative},
    {0x24, "bit", Mode::ZeroPage},  {0x2C, "bit", Mode::Absolute},
    {0x00, "brk", Mode::Implied},
    {0x18, "clc", Mode::Implied},   {0xD8, "cld", Mode::Implied},   {0x58, "cli", Mode::Implied},
    {0xB8, "clv", Mode::Implied},
    {0xC9, "cmp", Mode::Immediate}, {0xC5, "cmp", Mode::ZeroPage},  {0xD5, "cmp", Mode::ZeroPageX},
    {0xCD, "cmp", Mode::Absolute},  {0xDD, "cmp", Mode::AbsoluteX}, {0xD9, "cmp", Mode::AbsoluteY},
    {0xC1, "cmp", Mode::IndirectX}, {0xD1, "cmp", Mode::IndirectY},
    {0xE0, "cpx", Mode::Immediate}, {0xE4, "cpx", Mode::ZeroPage},  {0xEC, "cpx", Mode::Absolute},
    {0xC0, "cpy", Mode::Immediate}, {0xC4, "cpy", Mode::ZeroPage},  {0xCC, "cpy", Mode::Absolute},
    {0xC6, "dec", Mode::ZeroPage},  {0xD6, "dec", Mode::ZeroPageX}, {0xCE, "dec", Mode::Absolute},
    {0xDE, "dec", Mode::AbsoluteX},
    {0xCA, "dex", Mode::Implied},   {0x88, "dey", Mode::Implied},
    {0x49, "eor", Mode::Immediate}, {0x45, "eor", Mode::ZeroPage},  {0x55, "eor", Mode::ZeroPageX},
    {0x4D, "eor", Mode::Absolute},  {0x5D, "eor", Mode::AbsoluteX}, {0x59, "eor", Mode::AbsoluteY},
    {0x41, "eor", Mode::IndirectX}, {0x51, "eor", Mode::IndirectY},
    {0xE6, "inc", Mode::ZeroPage},  {0xF6, "inc", Mode::ZeroPageX}, {0xEE, "inc", Mode::Absolute},
    {0xFE, "inc", Mode::AbsoluteX},
    {0xE8, "inx", Mode::Implied},   {0xC8, "iny", Mode::Implied},
    {0x4C, "jmp", Mode::Absolute},  {0x6C, "jmp", Mode::Indirect},
    {0x20, "jsr", Mode::Absolute},
    {0xA9, "lda", Mode::Immediate}, {0xA5, "lda", Mode::ZeroPage},  {0xB5, "lda", Mode::ZeroPageX},
    {0xAD, "lda", Mode::Absolute},  {0xBD, "lda", Mode::AbsoluteX}, {0xB9, "lda", Mode::AbsoluteY},
    {0xA1, "lda", Mode::IndirectX}, {0xB1, "lda", Mode::IndirectY},
    {0xA2, "ldx", Mode::Immediate}, {0xA6, "ldx", Mode::ZeroPage},  {0xB6, "ldx", Mode::ZeroPageY},
    {0xAE, "ldx", Mode::Absolute},  {0xBE, "ldx", Mode::AbsoluteY},
    {0xA0, "ldy", Mode::Immediate}, {0xA4, "ldy", Mode::ZeroPage},  {0xB4, "ldy", Mode::ZeroPageX},
    {0xAC, "ldy", Mode::Absolute},  {0xBC, "ldy", Mode::AbsoluteX},
    {0x4A, "lsr", Mode::Accumulator}, {0x46, "lsr", Mode::ZeroPage}, {0x56, "lsr", Mode::ZeroPageX},
    {0x4E, "lsr", Mode::Absolute},  {0x5E, "lsr", Mode::AbsoluteX},
    {0xEA, "nop", Mode::Implied},
    {0x09, "ora", Mode::Immediate}, {0x05, "ora", Mode::ZeroPage},  {0x15, "ora", Mode::ZeroPageX},
    {0x0D, "ora", Mode::Absolute},  {0x1D, "ora", Mode::AbsoluteX}, {0x19, "ora", Mode::AbsoluteY},
    {0x01, "ora", Mode::IndirectX}, {0x11, "ora", Mode::IndirectY},
    {0x48, "pha", Mode::Implied},   {0x08, "php", Mode::Implied},   {0x68, "pla", Mode::Implied},
    {0x28, "plp", Mode::Implied},
    {0x2A, "rol", Mode::Accumulator}, {0x26, "rol", Mode::ZeroPage}, {0x36, "rol", Mode::ZeroPageX},
    {0x2E, "rol", Mode::Absolute},  {0x3E, "rol", Mode::AbsoluteX},
    {0x6A, "ror", Mode::Accumulator}, {0x66, "ror", Mode::ZeroPage}, {0x76, "ror", Mode::ZeroPageX},
    {0x6E, "ror", Mode::Absolute},  {0x7E, "ror", Mode::AbsoluteX},
    {0x40, "rti", Mode::Implied},   {0x60, "rts", Mode::Implied},
    {0xE9, "sbc", Mode::Immediate}, {0xE5, "sbc", Mode::ZeroPage},  {0xF5, "sbc", Mode::ZeroPageX},
    {0xED, "sbc", Mode::Absolute},  {0xFD, "sbc", Mode::AbsoluteX}, {0xF9, "sbc", Mode::AbsoluteY},
    {0xE1, "sbc", Mode::IndirectX}, {0xF1, "sbc", Mode::IndirectY},
    {0x38, "sec", Mode::Implied},   {0xF8, "sed", Mode::Implied},   {0x78, "sei", Mode::Implied},
    {0x85, "sta", Mode::ZeroPage},  {0x95, "sta", Mode::ZeroPageX}, {0x8D, "sta", Mode::Absolute},
    {0x9D, "sta", Mode::AbsoluteX}, {0x99, "sta", Mode::AbsoluteY}, {0x81, "sta", Mode::IndirectX},
    {0x91, "sta", Mode::IndirectY},
    {0x86, "stx", Mode::ZeroPage},  {0x96, "stx", Mode::ZeroPageY}, {0x8E, "stx", Mode::Absolute},
    {0x84, "sty", Mode::ZeroPage},  {0x94, "sty", Mode::ZeroPageX}, {0x8C, "sty", Mode::Absolute},
    {0xAA, "tax", Mode::Implied},   {0xA8, "tay", Mode::Implied},   {0xBA, "tsx", Mode::Implied},
    {0x8A, "txa", Mode::Implied},   {0x9A, "txs", Mode::Implied},   {0x98, "tya", Mode::Implied},
};

// The byte is checked before the mode because the mode alone can't tell these apart: jsr $1234 and
// jmp $1234 are both Absolute, just like lda $1234, which simply carries on.
Flow FlowOf(std::uint8_t byte, Mode mode) {
  switch (byte) {
    case 0x20: return Flow::Call;
    case 0x4C: return Flow::Jump;
    case 0x6C:  // jmp (indirect): the target is read at run time
    case 0x00:  // brk
    case 0x40:  // rti
    case 0x60:  // rts
      return Flow::Stop;
    default: break;
  }
  // Relative is used by the eight conditional branches and nothing else, so the mode is enough
  // here: $D0 (bne) gives Branch, $A9 (lda immediate) gives Next. An undocumented byte never gets
  // this far, as it has no row.
  return mode == Mode::Relative ? Flow::Branch : Flow::Next;
}

// The table starts out with default entries, whose mnemonic is nullptr. Bytes without a row keep
// that default, and this is how documented() comes to be false for them.
std::array<Opcode, 256> BuildTable() {
  std::array<Opcode, 256> table{};
  for (const Entry& entry : kInstructionSet) {
    // The row for $20 becomes {"jsr", Absolute, Call} at index 32.
    table[entry.byte] = {entry.mnemonic, entry.mode, FlowOf(entry.byte, entry.mode)};
  }
  return table;
}

}  // namespace

// A byte can't exceed 255, so the index needs no check. The reference stays valid for the rest of
// the program, and callers may keep it.
const Opcode& OpcodeOf(std::uint8_t byte) {
  // Built once, on the first call; the language makes that initialization thread-safe, so no
  // set-up call is needed.
  static const std::array<Opcode, 256> table = BuildTable();
  return table[byte];
}

// The whole instruction is one byte longer than this: $AD (lda absolute) gives 2 and takes three
// bytes. An undocumented opcode has the default mode Implied and gives 0, so documented() has to
// be asked separately.
int OperandSize(Mode mode) {
  switch (mode) {
    case Mode::Implied:
    case Mode::Accumulator:
      return 0;
    case Mode::Absolute:
    case Mode::AbsoluteX:
    case Mode::AbsoluteY:
    case Mode::Indirect:
      return 2;
    // Immediate, Relative, the three zero-page modes and the two indexed indirect ones end up here
    // with one byte. A mode added to the enum would too, unless it gets a case above.
    default: break;
  }
  return 1;
}

// Immediate and Relative also have a one-byte operand but are left out, since theirs is a value or
// a signed distance, not an address. For lda ($12),y the answer is true: $12 is where the pointer
// lies.
bool AddressesZeroPage(Mode mode) {
  return mode == Mode::ZeroPage || mode == Mode::ZeroPageX || mode == Mode::ZeroPageY ||
         mode == Mode::IndirectX || mode == Mode::IndirectY;
}

// These are exactly the modes OperandSize gives two bytes, and the two lists must stay in step.
// Jumps and calls count as well, as jsr and jmp are Absolute or Indirect.
bool AddressesAbsolute(Mode mode) {
  return mode == Mode::Absolute || mode == Mode::AbsoluteX || mode == Mode::AbsoluteY ||
         mode == Mode::Indirect;
}

}  // namespace vellmor::listing
