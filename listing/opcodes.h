// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace vellmor::listing {

// The 13 addressing modes of the NMOS 6502.
enum class Mode {
  Implied,      // rts
  Accumulator,  // asl a
  Immediate,    // lda #$12
  ZeroPage,     // lda $12
  ZeroPageX,    // lda $12,x
  ZeroPageY,    // ldx $12,y
  Absolute,     // lda $1234
  AbsoluteX,    // lda $1234,x
  AbsoluteY,    // lda $1234,y
  Indirect,     // jmp ($1234)
  IndirectX,    // lda ($12,x)
  IndirectY,    // lda ($12),y
  Relative,     // bne $1234
};

// How an instruction leaves the straight line of the program.
enum class Flow {
  Next,    // carries on with the following instruction
  Branch,  // may go to its target or carry on
  Call,    // jsr: goes to its target and comes back
  Jump,    // jmp absolute: goes to its target only
  Stop,    // rts, rti, brk, jmp indirect: where it goes is not in the bytes
};

struct Opcode {
  const char* mnemonic = nullptr;  // nullptr: not one of the documented opcodes
  Mode mode = Mode::Implied;
  Flow flow = Flow::Next;

  [[nodiscard]] bool documented() const { return mnemonic != nullptr; }
};

// The opcode a byte stands for; documented() is false for the 105 bytes the
// NMOS 6502 does not document.
[[nodiscard]] const Opcode& OpcodeOf(std::uint8_t byte);

// Operand bytes after the opcode: 0, 1 or 2.
[[nodiscard]] int OperandSize(Mode mode);

// True for the modes whose operand is one zero-page byte holding an address.
[[nodiscard]] bool AddressesZeroPage(Mode mode);

// True for the modes whose operand is a 16-bit address.
[[nodiscard]] bool AddressesAbsolute(Mode mode);

}  // namespace vellmor::listing
