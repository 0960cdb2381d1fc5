// SPDX-License-Identifier: MIT
// 6502 listings: read by a person, and assembled back by ca65 to the very
// bytes they list. The real assembler is the judge of every listing here.
#include "listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <sstream>

#include "ca65_oracle.h"
#include "memory_image.h"
#include "kim_names.h"
#include "opcodes.h"
#include "tape_text.h"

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

// The header's command is pasted into a shell: a name that needs quoting
// gets it, so that it names the listing and its binary whatever they are.
TEST(Listing, HeaderCommandQuotesTheNames) {
  const struct {
    const char* source;
    const char* command;
  } cases[] = {
      {"prog.s", "cl65 -t none -C kim.cfg -o prog-ca65.bin prog.s\n"},
      {"side a.s", "cl65 -t none -C kim.cfg -o 'side a-ca65.bin' 'side a.s'\n"},
      {"it's.s", "cl65 -t none -C kim.cfg -o 'it'\\''s-ca65.bin' 'it'\\''s.s'\n"},
  };
  for (const auto& c : cases) {
    ListingRequest request;
    request.image.start = 0x0200;
    request.image.bytes = {0x60};
    request.sourceName = c.source;
    EXPECT_NE(ListingText(request).find(c.command), std::string::npos) << c.source;
  }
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

// Random images, fixed seeds. Noise holds every byte value and, traced from
// many entries, instructions that overlap; code-like images hold every
// opcode with operands that point into the image, into zero page in
// absolute form, past the image's ends, and data between the code.
enum class Fill { Noise, CodeLike };

struct RandomCase {
  const char* name;
  unsigned seed;
  std::uint16_t start;
  std::size_t size;
  Fill fill;
  bool endInsideInstruction;
};

// Test output names the case, not its bytes.
void PrintTo(const RandomCase& c, std::ostream* out) { *out << c.name; }

Bytes CodeLikeBytes(std::mt19937& random, std::uint16_t start, std::size_t size) {
  std::vector<std::uint8_t> documented;
  for (int byte = 0; byte < 256; ++byte) {
    if (OpcodeOf(static_cast<std::uint8_t>(byte)).documented()) {
      documented.push_back(static_cast<std::uint8_t>(byte));
    }
  }
  Bytes bytes;
  std::size_t next = 0;
  while (bytes.size() + 3 < size) {
    if (random() % 8 == 0) {  // a little data between the code
      const unsigned count = 1 + random() % 12;
      for (unsigned i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(0x20 + random() % 96));
      continue;
    }
    const std::uint8_t opcode = documented[next++ % documented.size()];
    bytes.push_back(opcode);
    const int operandSize = OperandSize(OpcodeOf(opcode).mode);
    int value = 0;
    switch (random() % 4) {
      case 0: value = start + static_cast<int>(random() % size); break;  // into the image
      case 1: value = static_cast<int>(random() % 0x100); break;        // zero page
      case 2: value = 0x1700 + static_cast<int>(random() % 0x800); break;  // the KIM-1's own
      default: value = static_cast<int>(random() % 0x10000); break;
    }
    if (operandSize >= 1) bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    if (operandSize == 2) bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  while (bytes.size() < size) bytes.push_back(0xEA);
  return bytes;
}

class RandomImages : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomImages, Reassemble) {
  const RandomCase& c = GetParam();
  std::mt19937 random(c.seed);
  Bytes bytes;
  if (c.fill == Fill::Noise) {
    for (std::size_t i = 0; i < c.size; ++i) bytes.push_back(static_cast<std::uint8_t>(random()));
  } else {
    bytes = CodeLikeBytes(random, c.start, c.size);
  }
  if (c.endInsideInstruction) bytes.back() = 0xAD;  // lda absolute, without its operand
  std::vector<std::uint16_t> entries;
  const std::size_t step = c.fill == Fill::Noise ? 5 : 97;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    entries.push_back(static_cast<std::uint16_t>(c.start + at));
  }
  const tape::MemoryImage image = ImageAt(c.start, bytes);
  ExpectReassembles(image, Listing(image, entries));
}

INSTANTIATE_TEST_SUITE_P(
    Listing, RandomImages,
    ::testing::Values(RandomCase{"NoiseInZeroPage", 1, 0x0000, 0x300, Fill::Noise, false},
                      RandomCase{"NoiseAcrossZeroPageEnd", 2, 0x00C0, 0x100, Fill::Noise, true},
                      RandomCase{"NoiseInTheMiddle", 3, 0x2000, 0x1000, Fill::Noise, false},
                      RandomCase{"NoiseUpToTheTop", 4, 0xFE80, 0x180, Fill::Noise, true},
                      RandomCase{"NoiseOverTheKimPages", 5, 0x1700, 0x100, Fill::Noise, false},
                      RandomCase{"CodeInZeroPage", 6, 0x0010, 0x2F0, Fill::CodeLike, true},
                      RandomCase{"CodeInTheMiddle", 7, 0x0200, 0x1000, Fill::CodeLike, false},
                      RandomCase{"CodeEndingInsideAnInstruction", 8, 0x4000, 0x400,
                                 Fill::CodeLike, true},
                      RandomCase{"CodeUpToTheTop", 9, 0xFC00, 0x400, Fill::CodeLike, false}),
    [](const ::testing::TestParamInfo<RandomCase>& info) { return std::string(info.param.name); });

// A program a person might have written for the KIM-1's own RAM: a
// subroutine called from two places, a branch over a message, a jump table
// through POINTL, an interrupt handler and the vectors that lead to it.
Bytes HandMadeProgram() {
  Bytes bytes(0x80, 0x00);  // $1780-$17FF
  const Bytes code = {0xA2, 0x00,                          // 1780 ldx #$00
                      0x20, 0xA0, 0x17,                    // 1782 jsr L17A0
                      0x18,                                // 1785 clc
                      0x90, 0x06,                          // 1786 bcc L178E
                      'H',  'E',  'L',  'L',  'O',  0x00,  // 1788 the message
                      0x20, 0xA0, 0x17,                    // 178E jsr L17A0
                      0xBD, 0xB0, 0x17,                    // 1791 lda L17B0,x
                      0x85, 0xFA,                          // 1794 sta POINTL
                      0xBD, 0xB1, 0x17,                    // 1796 lda L17B1,x
                      0x85, 0xFB,                          // 1799 sta POINTH
                      0x6C, 0xFA, 0x00};                   // 179B jmp (POINTL)
  std::copy(code.begin(), code.end(), bytes.begin());
  const auto put = [&](int address, Bytes part) {
    std::copy(part.begin(), part.end(), bytes.begin() + (address - 0x1780));
  };
  put(0x17A0, {0xE8, 0x60});              // inx, rts
  put(0x17B0, {0xB8, 0x17, 0xBC, 0x17});  // the jump table
  put(0x17B8, {0xA9, 0x01, 0x60});        // lda #$01, rts
  put(0x17BC, {0xA9, 0x02, 0x60});        // lda #$02, rts
  put(0x17C0, {0x40});                    // rti
  put(0x17FA, {0x00, 0x1C, 0x00, 0x1C, 0xC0, 0x17});
  return bytes;
}

TEST(Tracing, ShowsCodeAndDataWhereTheyAre) {
  const tape::MemoryImage image = ImageAt(0x1780, HandMadeProgram());
  const std::string listing = Listing(image);
  for (const char* line : {
           "L1780:  ldx     #$00",
           "        jsr     L17A0",
           "        bcc     L178E",
           "        .byte   \"HELLO\"",
           "        .byte   $00                     ; .",
           "L178E:  jsr     L17A0",
           "        lda     L17B0,x",
           "        sta     POINTL",
           "        lda     L17B0+1,x",
           "        jmp     (POINTL)",
           "L17A0:  inx",
           "        rts",
           "L17B0:  .byte   $B8, $17, $BC, $17, $00, $00, $00, $00 ; ........",
           "L17C0:  rti",
           "        .word   $1C00                   ; NMI vector",
           "        .word   $1C00                   ; reset vector",
           "        .word   L17C0                   ; IRQ vector",
       }) {
    EXPECT_TRUE(HasLine(listing, line)) << line << "\n" << listing;
  }
  EXPECT_NE(listing.find("; Entries: $1780 (load address),\n"
                         ";   $1C00 (NMI vector, outside the image: not traced),\n"
                         ";   $1C00 (reset vector, outside the image: not traced), $17C0 (IRQ vector)\n"),
            std::string::npos)
      << listing;
  ExpectReassembles(image, listing);

  // The jump table's routines are code once named as entries.
  const std::string withEntries = Listing(image, {0x1780, 0x17B8, 0x17BC});
  EXPECT_TRUE(HasLine(withEntries, "L17B8:  lda     #$01")) << withEntries;
  EXPECT_TRUE(HasLine(withEntries, "L17BC:  lda     #$02")) << withEntries;
  ExpectReassembles(image, withEntries);
}

// A path into the middle of another's instruction: the label inside is
// defined from the instruction's own address.
TEST(Tracing, LabelInsideAnInstruction) {
  const tape::MemoryImage image = ImageAt(0x2000, {0xA9, 0x60,     // lda #$60
                                                   0xD0, 0xFD});   // bne L2001 (the $60: rts)
  const std::string listing = Listing(image);
  EXPECT_TRUE(HasLine(listing, "L2001 = * + 1")) << listing;
  EXPECT_TRUE(HasLine(listing, "L2000:  lda     #$60")) << listing;
  EXPECT_TRUE(HasLine(listing, "        bne     L2001")) << listing;
  ExpectReassembles(image, listing);
}

// A table read a byte apart is one table ("L020B+1"); data right after a
// code label gets a label of its own.
TEST(Tracing, DataLabels) {
  const tape::MemoryImage image = ImageAt(0x0200, {0xBD, 0x0B, 0x02,   // lda L020B,x
                                                   0xBC, 0x0C, 0x02,   // ldy L020B+1,x
                                                   0xB9, 0x0E, 0x02,   // lda L020E,y
                                                   0xF0, 0x02,         // beq L020D
                                                   0x34, 0x12,         // the table
                                                   0x60,               // rts
                                                   'H', 'I', 'Y', 'A'});
  const std::string listing = Listing(image);
  for (const char* line : {"L0200:  lda     L020B,x", "        ldy     L020B+1,x",
                           "        lda     L020E,y", "L020B:  .byte   $34, $12                ; 4.",
                           "L020D:  rts", "L020E:  .byte   \"HIYA\""}) {
    EXPECT_TRUE(HasLine(listing, line)) << line << "\n" << listing;
  }
  ExpectReassembles(image, listing);
}

// Every KIM-1 name, read absolute and (in zero page) zero-page: each is
// defined once, and ca65 takes none of them for something of its own.
TEST(Listing, EveryKimNameAssembles) {
  Bytes bytes;
  for (int address = 0; address < 0x10000; ++address) {
    if (!KimNameAt(static_cast<std::uint16_t>(address))) continue;
    bytes.insert(bytes.end(), {0xAD, static_cast<std::uint8_t>(address & 0xFF),
                               static_cast<std::uint8_t>(address >> 8)});
    if (address < 0x100) bytes.insert(bytes.end(), {0xA5, static_cast<std::uint8_t>(address)});
  }
  bytes.push_back(0x60);
  const tape::MemoryImage image = ImageAt(0x2000, bytes);
  const std::string listing = Listing(image);
  EXPECT_TRUE(HasLine(listing, "        lda     a:POINTL")) << listing;
  EXPECT_TRUE(HasLine(listing, "        lda     POINTL")) << listing;
  EXPECT_TRUE(HasLine(listing, "        lda     NMIV+1")) << listing;
  EXPECT_EQ(listing.find("\nPAD "), listing.rfind("\nPAD ")) << listing;
  ExpectReassembles(image, listing);
}

TEST(Listing, NamesOnlyWhatIsUsed) {
  const tape::MemoryImage image = ImageAt(0x0200, {0x20, 0xA0, 0x1E, 0x60});  // jsr OUTCH, rts
  const std::string listing = Listing(image);
  EXPECT_NE(listing.find("\nOUTCH   = $1EA0"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("SCANDS"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("CRLF"), std::string::npos) << listing;
}

// A paper tape's records with a gap between them: the gap is reserved as
// zeros, and a branch into it still finds its label.
TEST(Listing, PaperTapeGapIsReserved) {
  tape::Record first;
  first.address = 0x0300;
  first.data = {0xD0, 0x1E, 0x4C, 0x28, 0x03, 0x60};  // bne L0320, jmp L0328, rts
  first.checksumGood = true;
  tape::Record second = first;
  second.address = 0x0330;
  second.data = {0xA9, 0x00, 0x60};
  const tape::MemoryImage image = tape::LayOutRecords({first, second}, tape::RecordChoice::GoodOnly);
  ASSERT_EQ(image.gaps.size(), 1u);
  const std::string listing = Listing(image);
  EXPECT_TRUE(HasLine(listing,
                      "        .res    26, $00                 ; $0306-$031F: no record loaded, "
                      "read as $00"))
      << listing;
  EXPECT_TRUE(HasLine(listing,
                      "L0320:  .res    8, $00                  ; $0320-$0327: no record loaded, "
                      "read as $00"))
      << listing;
  ExpectReassembles(image, listing);
}

// Editor sources are data to a lister; whatever their bytes, they come back.
TEST(Listing, TextDumpsReassemble) {
  const auto text = [](std::initializer_list<Bytes> parts) {
    Bytes bytes;
    for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
  };
  const auto ascii = [](const std::string& line) { return Bytes(line.begin(), line.end()); };
  const Bytes microAde = text({{0x0D, 0x00, 0x00}, ascii("START LDA #$01 ; \"quoted\" \\ back"),
                               {0x0D, 0x10, 0x00}, ascii("      JMP START"), {0x0D, 0x20, 0x00},
                               ascii("@")});
  const Bytes cwMoser = text({{0x10, 0x00}, ascii("LOOP  LDA #$0"), {'1' | 0x80, 0x00, 0x00},
                              ascii("      BNE LOO"), {'P' | 0x80, 0x01, 0x02}});
  ASSERT_EQ(DetectTapeKind(microAde.data(), microAde.size()), TapeKind::MicroAde);
  ASSERT_EQ(DetectTapeKind(cwMoser.data(), cwMoser.size()), TapeKind::CWMoser);
  for (const Bytes& bytes : {microAde, cwMoser}) {
    const tape::MemoryImage image = ImageAt(0x2000, bytes);
    const std::string listing = Listing(image);
    ExpectReassembles(image, listing);
  }
  const std::string listing = Listing(ImageAt(0x2000, microAde));
  EXPECT_NE(listing.find(".byte   \"START LDA #$01 ; \""), std::string::npos) << listing;
  EXPECT_NE(listing.find(".byte   \"quoted\""), std::string::npos) << listing;
}

TEST(Hostile, AllOfMemory) {
  std::mt19937 random(65536);
  Bytes bytes(tape::kMemorySize);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  const tape::MemoryImage image = ImageAt(0x0000, bytes);
  const std::string listing = Listing(image, {0x0000, 0x1234, 0x8000, 0xFFFF});
  EXPECT_NE(listing.find("size = $10000; }"), std::string::npos);
  ExpectReassembles(image, listing);
}

TEST(Hostile, OneByte) {
  for (const std::uint8_t byte : {0x60, 0xAD, 0xFF, 0x22}) {
    const tape::MemoryImage image = ImageAt(0x0200, {byte});
    const std::string listing = Listing(image);
    EXPECT_NE(listing.find("; Image: $0200-$0200, 1 byte\n"), std::string::npos) << listing;
    ExpectReassembles(image, listing);
  }
  const tape::MemoryImage top = ImageAt(0xFFFF, {0x4C});
  ExpectReassembles(top, Listing(top));
}

TEST(Hostile, EntryOutsideTheImage) {
  const tape::MemoryImage image = ImageAt(0x2000, {0xA9, 0x01, 0x60});
  const std::string listing = Listing(image, {0x5000});
  EXPECT_NE(listing.find("; Entries: $5000 (outside the image: not traced)\n"), std::string::npos)
      << listing;
  EXPECT_TRUE(HasLine(listing, "        .byte   $A9, $01, $60           ; ..`")) << listing;
  ExpectReassembles(image, listing);
}

TEST(Hostile, ImagesWithoutPlaceAreRefused) {
  EXPECT_THROW((void)Listing(tape::MemoryImage{}), std::invalid_argument);
  EXPECT_THROW((void)Listing(ImageAt(0xFFFF, {1, 2})), std::invalid_argument);
}

}  // namespace
}  // namespace vellmor::listing
