// SPDX-License-Identifier: MIT
#include "kim_names.h"

namespace vellmor::listing {
namespace {

// The monitor's routines and the memory map's registers that programs use
// most. The 6530's interval timer is written at $1704-$1707 (interrupt off)
// and $170C-$170F (interrupt on), one address per divider; reading $1706
// gives the count, reading $1707 the interrupt flag.
constexpr KimName kNames[] = {
    {"INH", 0x00F9, 1, "monitor: input buffer, high byte"},
    {"POINTL", 0x00FA, 1, "monitor: address pointer, low byte"},
    {"POINTH", 0x00FB, 1, "monitor: address pointer, high byte"},
    {"PAD", 0x1700, 1, "application I/O: port A data"},
    {"PADD", 0x1701, 1, "application I/O: port A direction"},
    {"PBD", 0x1702, 1, "application I/O: port B data"},
    {"PBDD", 0x1703, 1, "application I/O: port B direction"},
    {"CLK1T", 0x1704, 1, "timer /1, no IRQ"},
    {"CLK8T", 0x1705, 1, "timer /8, no IRQ"},
    {"CLK64T", 0x1706, 1, "timer /64, no IRQ; read: count"},
    {"CLKKT", 0x1707, 1, "timer /1024, no IRQ; read: IRQ flag"},
    {"CLK1I", 0x170C, 1, "timer /1, IRQ on"},
    {"CLK8I", 0x170D, 1, "timer /8, IRQ on"},
    {"CLK64I", 0x170E, 1, "timer /64, IRQ on"},
    {"CLKKI", 0x170F, 1, "timer /1024, IRQ on"},
    {"SAD", 0x1740, 1, "system I/O: port A data"},
    {"SADD", 0x1741, 1, "system I/O: port A direction"},
    {"SBD", 0x1742, 1, "system I/O: port B data"},
    {"SBDD", 0x1743, 1, "system I/O: port B direction"},
    {"SAL", 0x17F5, 1, "tape: start address, low"},
    {"SAH", 0x17F6, 1, "tape: start address, high"},
    {"EAL", 0x17F7, 1, "tape: end address, low"},
    {"EAH", 0x17F8, 1, "tape: end address, high"},
    {"ID", 0x17F9, 1, "tape: record ID"},
    {"NMIV", 0x17FA, 2, "NMI vector"},
    {"RSTV", 0x17FC, 2, "reset vector"},
    {"IRQV", 0x17FE, 2, "IRQ vector"},
    {"DUMPT", 0x1800, 1, "monitor: write memory to tape"},
    {"LOADT", 0x1873, 1, "monitor: read memory from tape"},
    {"PRTPNT", 0x1E1E, 1, "monitor: print POINTH and POINTL"},
    {"CRLF", 0x1E2F, 1, "monitor: print CR LF"},
    {"PRTBYT", 0x1E3B, 1, "monitor: print A as two hex digits"},
    {"GETCH", 0x1E5A, 1, "monitor: read a terminal character"},
    {"OUTSP", 0x1E9E, 1, "monitor: print a space"},
    {"OUTCH", 0x1EA0, 1, "monitor: print the character in A"},
    {"SCANDS", 0x1F1F, 1, "monitor: show POINTH/POINTL and byte"},
    {"KEYIN", 0x1F40, 1, "monitor: is a key down?"},
    {"GETKEY", 0x1F6A, 1, "monitor: read the keypad key into A"},
};

}  // namespace

// Scans the table in order and returns the first entry whose range holds the address, or null when
// none does. The pointer leads into the constant table, so it stays valid and the same entry gives
// the same pointer each time; the listing relies on that when it removes duplicate names.
const KimName* KimNameAt(std::uint16_t address) {
  for (const KimName& name : kNames) {
    // The end is exclusive: NMIV at $17FA with size 2 covers $17FA and $17FB, while $17FC falls to
    // RSTV.
    if (address >= name.address && address < name.address + name.size) return &name;
  }
  return nullptr;
}

// Builds the text from the entry KimNameAt finds, adding the distance from its first address when
// that is not zero.
std::optional<std::string> KimOperand(std::uint16_t address) {
  const KimName* name = KimNameAt(address);
  // No name is a normal result: the listing then writes the address as a number.
  if (!name) return std::nullopt;
  const int offset = address - name->address;
  // $1EA0 has offset 0 and gives "OUTCH"; $17FB has offset 1 and gives "NMIV+1". The suffix is
  // decimal and stays below the entry's size. Since the text builds on the base name, one
  // definition of NMIV in the listing serves both bytes.
  return std::string(name->name) + (offset == 0 ? "" : "+" + std::to_string(offset));
}

}  // namespace vellmor::listing
