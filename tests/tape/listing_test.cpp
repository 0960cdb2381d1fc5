// SPDX-License-Identifier: MIT
// 6502 listings: read by a person, and assembled back by ca65 to the very
// bytes they list. The real assembler is the judge of every listing here.
#include "listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "ca65_oracle.h"
#include "memory_image.h"
#include "opcodes.h"

namespace vellmor::listing {
namespace {

using Bytes = std::vector<std::uint8_t>;

tape::MemoryImage ImageAt(std::uint16_t start, Bytes bytes) {
  tape::MemoryImage image;
  image.start = start;
  image.bytes = std::move(bytes);
  return image;
}

std::string Listing(const tape::MemoryImage& image, std::vector<std::uint16_t> entries = {}) {
  ListingRequest request;
  request.image = image;
  request.entries = std::move(entries);
  request.origin = {"test image"};
  request.sourceName = "prog.s";
  return ListingText(request);
}

// What ca65 and ld65 make of the listing must be the image, gaps as zeros.
void ExpectReassembles(const tape::MemoryImage& image, const std::string& listing) {
  const testing::Assembly assembly = testing::AssembleListing(listing, *image.start);
  ASSERT_TRUE(assembly.assembled) << assembly.messages << "\n" << listing;
  const std::string expected(image.bytes.begin(), image.bytes.end());
  ASSERT_EQ(assembly.bytes.size(), expected.size()) << listing;
  const auto mismatch = std::mismatch(expected.begin(), expected.end(), assembly.bytes.begin());
  EXPECT_TRUE(mismatch.first == expected.end())
      << "first different byte at $" << std::hex << (*image.start + (mismatch.first - expected.begin()))
      << "\n" << listing;
}

// The lines after the header (which ends at the first empty line).
std::vector<std::string> BodyLines(const std::string& listing) {
  std::istringstream in(listing.substr(listing.find("\n\n") + 2));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool HasLine(const std::string& listing, const std::string& line) {
  const std::vector<std::string> lines = BodyLines(listing);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(OpcodeTable, HoldsTheDocumentedInstructionSet) {
  int documented = 0;
  std::vector<int> perMode(13, 0);
  for (int byte = 0; byte < 256; ++byte) {
    const Opcode& opcode = OpcodeOf(static_cast<std::uint8_t>(byte));
    if (!opcode.documented()) continue;
    ++documented;
    ++perMode[static_cast<int>(opcode.mode)];
  }
  EXPECT_EQ(documented, 151);
  for (int mode = 0; mode < 13; ++mode) EXPECT_GT(perMode[mode], 0) << "mode " << mode;
}

// Every byte value as an opcode, each traced from an entry of its own:
// documented ones become instructions, the rest .byte, and ca65 agrees on
// every encoding. $34 and $12 are undocumented, so nothing runs on.
TEST(Listing, EveryOpcodeReassembles) {
  Bytes bytes;
  std::vector<std::uint16_t> entries;
  for (int byte = 0; byte < 256; ++byte) {
    entries.push_back(static_cast<std::uint16_t>(0x2000 + bytes.size()));
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(byte), 0x34, 0x12});
  }
  const tape::MemoryImage image = ImageAt(0x2000, bytes);
  const std::string listing = Listing(image, entries);
  int instructions = 0;
  for (const std::string& line : BodyLines(listing)) {
    if (line.size() > 8 && line[0] == 'L' && line.compare(8, 5, ".byte") != 0) ++instructions;
  }
  EXPECT_EQ(instructions, 151) << listing;
  ExpectReassembles(image, listing);
}

// One instruction of each addressing mode, written as a person would.
TEST(Listing, WritesEachAddressingMode) {
  const tape::MemoryImage image = ImageAt(
      0x0200, {0xEA,                    // nop
               0x0A,                    // asl a
               0xA9, 0x41,              // lda #$41
               0xA5, 0x10,              // lda $10
               0xB5, 0xFA,              // lda POINTL,x
               0xB6, 0x20,              // ldx $20,y
               0xAD, 0x00, 0x30,        // lda $3000
               0xBD, 0x10, 0x00,        // lda a:$0010,x
               0x99, 0x00, 0x17,        // sta PAD,y
               0xA1, 0x30,              // lda ($30,x)
               0x91, 0xFA,              // sta (POINTL),y
               0xD0, 0xE7,              // bne L0200
               0x6C, 0xFA, 0x17});      // jmp (NMIV)
  const std::string listing = Listing(image);
  const std::vector<std::string> expected = {
      "PAD     = $1700                         ; application I/O: port A data",
      "NMIV    = $17FA                         ; NMI vector",
      "",
      "L0200:  nop",
      "        asl     a",
      "        lda     #$41",
      "        lda     $10",
      "        lda     POINTL,x",
      "        ldx     $20,y",
      "        lda     $3000",
      "        lda     a:$0010,x",
      "        sta     PAD,y",
      "        lda     ($30,x)",
      "        sta     (POINTL),y",
      "        bne     L0200",
      "        jmp     (NMIV)",
      ""};
  std::vector<std::string> body = BodyLines(listing);
  ASSERT_GE(body.size(), 2u);
  // POINTL's definition comes first: it is the lowest address.
  EXPECT_EQ(body[0], "POINTL  = $FA                           ; monitor: address pointer, low byte");
  body.erase(body.begin());
  EXPECT_EQ(body, expected) << listing;
  ExpectReassembles(image, listing);
}

}  // namespace
}  // namespace vellmor::listing
