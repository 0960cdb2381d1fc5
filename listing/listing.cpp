// SPDX-License-Identifier: MIT
#include "listing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "code_trace.h"
#include "kim_names.h"

namespace vellmor::listing {
namespace {

constexpr int kRowBytes = 8;
constexpr int kTextPerLine = 32;
// Shorter printable runs are more often numbers than words.
constexpr int kShortestText = 4;
constexpr std::size_t kOperandColumn = 16;
constexpr std::size_t kCommentColumn = 40;

std::string Hex(unsigned value, int digits) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%0*X", digits, value);
  return text.data();
}

std::string LabelName(int address) { return "L" + Hex(static_cast<unsigned>(address), 4); }

// What ca65 takes into a "..." string as the byte itself: no quote, and
// nothing a terminal would not print.
bool FitsInString(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E && byte != '"'; }

char Shown(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.'; }

void PadTo(std::string& line, std::size_t column) {
  line.append(line.size() < column ? column - line.size() : 1, ' ');
}

struct VectorPlace {
  std::uint16_t address;
  const char* what;
};
constexpr VectorPlace kVectors[] = {
    {0x17FA, "NMI vector"}, {0x17FC, "reset vector"}, {0x17FE, "IRQ vector"}};

const VectorPlace* VectorAt(int address) {
  for (const VectorPlace& vector : kVectors) {
    if (vector.address == address) return &vector;
  }
  return nullptr;
}

// A stretch of the image as the listing writes it.
struct Piece {
  enum class Kind { Instruction, Word, Data, Gap } kind;
  int address = 0;
  int size = 0;
  Instruction instruction;              // Instruction
  const VectorPlace* vector = nullptr;  // Word
};

struct Entry {
  int address;
  std::string why;  // "load address", "NMI vector", "" for one the user gave
};

class Lister {
 public:
  explicit Lister(const ListingRequest& request)
      : request_(request), view_(request.image), labels_(Span(), Naming::None) {}

  std::string Run() {
    ChooseEntries();
    std::vector<int> traced;
    for (const Entry& entry : entries_) {
      if (view_.Loaded(entry.address)) traced.push_back(entry.address);
    }
    starts_ = TraceCode(view_, traced);
    LayOut();
    CollectLabels();
    std::string body;
    for (std::size_t index = 0; index < pieces_.size(); ++index) {
      // A blank line where code gives way to data and back.
      const bool code = pieces_[index].kind == Piece::Kind::Instruction;
      if (index > 0 && code != (pieces_[index - 1].kind == Piece::Kind::Instruction) &&
          body.size() >= 2 && body.compare(body.size() - 2, 2, "\n\n") != 0) {
        body += '\n';
      }
      Write(pieces_[index], body);
    }
    return Header() + Names() + body;
  }

 private:
  [[nodiscard]] std::size_t Span() const {
    return static_cast<std::size_t>(view_.last() - view_.first() + 1);
  }
  [[nodiscard]] std::size_t Offset(int address) const {
    return static_cast<std::size_t>(address - view_.first());
  }
  [[nodiscard]] bool IsStart(int address) const { return starts_[Offset(address)]; }
  // How an address inside the image is referred to.
  enum class Naming : std::uint8_t {
    None,         // not referred to
    Label,        // by a label of its own
    DataTarget,   // read or written only: while labels are collected
    NextToLabel,  // as the label before it + 1, as in "lda TABLE+1,x"
  };

  [[nodiscard]] bool HasLabel(int address) const {
    return view_.InRange(address) && labels_[Offset(address)] == Naming::Label;
  }
  void AddLabel(int address, Naming naming = Naming::Label) {
    if (!view_.InRange(address)) return;
    Naming& current = labels_[Offset(address)];
    if (current != Naming::Label) current = naming;
  }
  [[nodiscard]] std::string NameInImage(int address) const {
    if (labels_[Offset(address)] == Naming::NextToLabel) return LabelName(address - 1) + "+1";
    return LabelName(address);
  }

  void ChooseEntries() {
    if (request_.entries.empty()) {
      entries_.push_back({view_.first(), "load address"});
    } else {
      for (const std::uint16_t entry : request_.entries) entries_.push_back({entry, ""});
    }
    for (const VectorPlace& vector : kVectors) {
      if (view_.Loaded(vector.address) && view_.Loaded(vector.address + 1)) {
        entries_.push_back({view_.ByteAt(vector.address) | view_.ByteAt(vector.address + 1) << 8,
                            vector.what});
      }
    }
  }

  // Cuts the image into instructions, vectors, data and gaps; every byte
  // lies in exactly one piece.
  void LayOut() {
    int address = view_.first();
    while (address <= view_.last()) {
      Piece piece{};
      piece.address = address;
      if (!view_.Loaded(address)) {
        piece.kind = Piece::Kind::Gap;
        while (address <= view_.last() && !view_.Loaded(address)) ++address;
      } else if (IsStart(address)) {
        piece.kind = Piece::Kind::Instruction;
        (void)DecodeAt(view_, address, piece.instruction);  // it decoded when traced
        address += piece.instruction.size();
      } else if (IsVectorWord(address)) {
        piece.kind = Piece::Kind::Word;
        piece.vector = VectorAt(address);
        address += 2;
      } else {
        piece.kind = Piece::Kind::Data;
        do {
          ++address;
        } while (address <= view_.last() && view_.Loaded(address) && !IsStart(address) &&
                 !VectorAt(address));
      }
      piece.size = address - piece.address;
      pieces_.push_back(piece);
    }
  }

  [[nodiscard]] bool IsVectorWord(int address) const {
    return VectorAt(address) && view_.Loaded(address + 1) && !IsStart(address + 1);
  }

  [[nodiscard]] static bool WrapsAround(const Instruction& instruction) {
    if (instruction.info->mode != Mode::Relative) return false;
    const int target = instruction.RawBranchTarget();
    return target < 0 || target > 0xFFFF;
  }

  // Every place the program goes to gets a label; a place it only reads or
  // writes right after another such place is named from it, so that a table
  // of words stays one table.
  void CollectLabels() {
    for (const Entry& entry : entries_) AddLabel(entry.address);
    for (const Piece& piece : pieces_) {
      if (piece.kind == Piece::Kind::Instruction && piece.instruction.HasTarget() &&
          !WrapsAround(piece.instruction)) {
        const Flow flow = piece.instruction.info->flow;
        const bool goesThere = flow == Flow::Branch || flow == Flow::Call || flow == Flow::Jump;
        AddLabel(piece.instruction.Target(), goesThere ? Naming::Label : Naming::DataTarget);
      } else if (piece.kind == Piece::Kind::Word) {
        AddLabel(WordAt(piece.address));
      }
    }
    // Only after a data label: a message right after a code label keeps
    // its own.
    bool afterDataLabel = false;
    for (Naming& naming : labels_) {
      const bool dataTarget = naming == Naming::DataTarget;
      if (dataTarget) naming = afterDataLabel ? Naming::NextToLabel : Naming::Label;
      afterDataLabel = dataTarget && naming == Naming::Label;
    }
  }

  [[nodiscard]] int WordAt(int address) const {
    return view_.ByteAt(address) | view_.ByteAt(address + 1) << 8;
  }

  // An address as an operand: its label, its KIM-1 name, or its number.
  // A label in a zero-page operand takes .lobyte, as ca65 sizes a label by
  // its segment, not by its value.
  std::string AddressOperand(int address, bool zeroPage) {
    if (view_.InRange(address)) {
      return zeroPage ? ".lobyte(" + NameInImage(address) + ")" : NameInImage(address);
    }
    if (const std::optional<std::string> name = KimOperand(static_cast<std::uint16_t>(address))) {
      usedNames_.push_back(KimNameAt(static_cast<std::uint16_t>(address)));
      return *name;
    }
    return "$" + Hex(static_cast<unsigned>(address), zeroPage ? 2 : 4);
  }

  // ca65 would shorten an absolute operand below $100 to zero page; "a:"
  // keeps the encoding the image has.
  std::string AbsoluteOperand(int address) {
    return (address < 0x100 ? "a:" : "") + AddressOperand(address, false);
  }

  // ca65 cannot place a branch to a fixed address from code it has not
  // placed yet; an offset from the branch itself it can, so a target outside
  // the image is written as one, and named in the comment.
  std::string BranchOperand(const Instruction& instruction) {
    const int target = instruction.Target();
    if (view_.InRange(target)) return NameInImage(target);
    const int distance = target - instruction.address;
    return std::string("* ") + (distance < 0 ? "- " : "+ ") + std::to_string(std::abs(distance));
  }

  // Named in a comment only, so no definition is needed for it.
  [[nodiscard]] std::string BranchComment(const Instruction& instruction) const {
    const int target = instruction.Target();
    if (view_.InRange(target)) return {};
    const std::optional<std::string> name = KimOperand(static_cast<std::uint16_t>(target));
    const std::string number = "$" + Hex(static_cast<unsigned>(target), 4);
    return name ? *name + " (" + number + ")" : number;
  }

  std::string OperandOf(const Instruction& instruction) {
    const int value = instruction.operand;
    switch (instruction.info->mode) {
      case Mode::Implied: return "";
      case Mode::Accumulator: return "a";
      case Mode::Immediate: return "#$" + Hex(static_cast<unsigned>(value), 2);
      case Mode::ZeroPage: return AddressOperand(value, true);
      case Mode::ZeroPageX: return AddressOperand(value, true) + ",x";
      case Mode::ZeroPageY: return AddressOperand(value, true) + ",y";
      case Mode::Absolute: return AbsoluteOperand(value);
      case Mode::AbsoluteX: return AbsoluteOperand(value) + ",x";
      case Mode::AbsoluteY: return AbsoluteOperand(value) + ",y";
      case Mode::Indirect: return "(" + AddressOperand(value, false) + ")";
      case Mode::IndirectX: return "(" + AddressOperand(value, true) + ",x)";
      case Mode::IndirectY: return "(" + AddressOperand(value, true) + "),y";
      case Mode::Relative: return BranchOperand(instruction);
    }
    return "";
  }

  static void Line(std::string& out, int labelAddress, bool labelled, const std::string& mnemonic,
                   const std::string& operand, const std::string& comment = {}) {
    std::string line = labelled ? LabelName(labelAddress) + ":" : "";
    PadTo(line, 8);
    line += mnemonic;
    if (!operand.empty()) {
      PadTo(line, kOperandColumn);
      line += operand;
    }
    if (!comment.empty()) {
      PadTo(line, kCommentColumn);
      line += "; " + comment;
    }
    out += line;
    out += '\n';
  }

  // Labels that fall inside a piece written as one line are defined from
  // the line's own address, so they can never be misplaced.
  void InnerLabels(const Piece& piece, std::string& out) const {
    for (int offset = 1; offset < piece.size; ++offset) {
      if (HasLabel(piece.address + offset)) {
        out += LabelName(piece.address + offset) + " = * + " + std::to_string(offset) + '\n';
      }
    }
  }

  std::string ByteList(int address, int count) const {
    std::string list;
    for (int at = address; at < address + count; ++at) {
      if (at > address) list += ", ";
      list += "$" + Hex(view_.ByteAt(at), 2);
    }
    return list;
  }

  void Write(const Piece& piece, std::string& out) {
    switch (piece.kind) {
      case Piece::Kind::Instruction: WriteInstruction(piece, out); break;
      case Piece::Kind::Word: {
        InnerLabels(piece, out);
        const int target = WordAt(piece.address);
        Line(out, piece.address, HasLabel(piece.address), ".word", AddressOperand(target, false),
             piece.vector->what);
        break;
      }
      case Piece::Kind::Data: WriteData(piece, out); break;
      case Piece::Kind::Gap: WriteGap(piece, out); break;
    }
  }

  void WriteInstruction(const Piece& piece, std::string& out) {
    const Instruction& instruction = piece.instruction;
    InnerLabels(piece, out);
    const bool labelled = HasLabel(piece.address);
    if (WrapsAround(instruction)) {
      // ca65 cannot branch across the ends of memory; the bytes can.
      Line(out, piece.address, labelled, ".byte", ByteList(piece.address, piece.size),
           std::string(instruction.info->mnemonic) + " $" + Hex(instruction.Target(), 4) +
               ", around the end of memory");
    } else {
      const std::string comment =
          instruction.info->mode == Mode::Relative ? BranchComment(instruction) : std::string();
      Line(out, piece.address, labelled, instruction.info->mnemonic, OperandOf(instruction),
           comment);
    }
    const Flow flow = instruction.info->flow;
    if (flow == Flow::Jump || flow == Flow::Stop) out += '\n';
  }

  // Data from one label to the next: printable runs as strings, the rest in
  // rows of bytes with their printable characters beside them.
  void WriteData(const Piece& piece, std::string& out) const {
    const int end = piece.address + piece.size;
    int at = piece.address;
    while (at < end) {
      int stretchEnd = at + 1;
      while (stretchEnd < end && !HasLabel(stretchEnd)) ++stretchEnd;
      WriteStretch(at, stretchEnd, out);
      at = stretchEnd;
    }
  }

  // The length of the printable run at `at`, looked at up to `most` bytes.
  [[nodiscard]] int TextRunAt(int at, int end, int most) const {
    int run = at;
    while (run < end && run - at < most && FitsInString(view_.ByteAt(run))) ++run;
    return run - at;
  }

  void WriteStretch(int at, int end, std::string& out) const {
    bool first = true;
    while (at < end) {
      const bool labelled = first && HasLabel(at);
      first = false;
      const int text = TextRunAt(at, end, kTextPerLine);
      if (text >= kShortestText) {
        const int count = text;
        std::string quoted = "\"";
        for (int offset = 0; offset < count; ++offset) quoted += static_cast<char>(view_.ByteAt(at + offset));
        Line(out, at, labelled, ".byte", quoted + "\"");
        at += count;
        continue;
      }
      int count = 0;
      while (at + count < end && count < kRowBytes &&
             (count == 0 || TextRunAt(at + count, end, kShortestText) < kShortestText)) {
        ++count;
      }
      std::string shown;
      for (int offset = 0; offset < count; ++offset) shown += Shown(view_.ByteAt(at + offset));
      Line(out, at, labelled, ".byte", ByteList(at, count), shown);
      at += count;
    }
  }

  void WriteGap(const Piece& piece, std::string& out) const {
    const int end = piece.address + piece.size;
    int at = piece.address;
    while (at < end) {
      int stretchEnd = at + 1;
      while (stretchEnd < end && !HasLabel(stretchEnd)) ++stretchEnd;
      Line(out, at, HasLabel(at), ".res", std::to_string(stretchEnd - at) + ", $00",
           "$" + Hex(static_cast<unsigned>(at), 4) + "-$" +
               Hex(static_cast<unsigned>(stretchEnd - 1), 4) + ": no record loaded, read as $00");
      at = stretchEnd;
    }
  }

  [[nodiscard]] std::vector<std::string> EntriesText() const {
    std::vector<std::string> items;
    for (const Entry& entry : entries_) {
      std::string notes = entry.why;
      if (!view_.Loaded(entry.address)) {
        notes += std::string(notes.empty() ? "" : ", ") +
                 (view_.InRange(entry.address) ? "not loaded" : "outside the image") +
                 ": not traced";
      }
      items.push_back("$" + Hex(static_cast<unsigned>(entry.address), 4) +
                      (notes.empty() ? "" : " (" + notes + ")"));
    }
    return items;
  }

  // A long list as comment lines of a readable width, items kept whole.
  static std::string Wrapped(const std::string& lead, const std::vector<std::string>& items) {
    constexpr std::size_t kWidth = 76;
    std::string text;
    std::string line = "; " + lead;
    for (std::size_t index = 0; index < items.size(); ++index) {
      const std::string item = items[index] + (index + 1 < items.size() ? "," : "");
      if (index > 0 && line.size() + 1 + item.size() > kWidth) {
        text += line + '\n';
        line = ";  ";
      }
      line += (index > 0 ? " " : "") + item;
    }
    return text + line + '\n';
  }

  // A file name as one word of a shell command, so that the header's
  // command works when pasted: quoted unless it needs none.
  static std::string ShellWord(const std::string& name) {
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char ch) {
      return std::isalnum(static_cast<unsigned char>(ch)) ||
             (ch != '\0' && std::strchr("._/+-,:@%", ch) != nullptr);
    });
    if (plain) return name;
    std::string word = "'";
    for (const char ch : name) word += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return word + "'";
  }

  [[nodiscard]] std::string Header() const {
    const std::string source = BaseName(request_.sourceName);
    const int first = view_.first();
    const int size = view_.last() - first + 1;
    std::string header = "; 6502 listing for ca65 (cc65): assembles to the image's bytes\n";
    for (const std::string& line : request_.origin) header += "; " + line + '\n';
    header += "; Image: $" + Hex(static_cast<unsigned>(first), 4) + "-$" +
              Hex(static_cast<unsigned>(view_.last()), 4) + ", " + std::to_string(size) +
              (size == 1 ? " byte" : " bytes");
    header += '\n';
    header += Wrapped("Entries: ", EntriesText());
    header += ";\n; Assemble with this ld65 configuration as kim.cfg:\n";
    header += ";   MEMORY { MAIN: file = %O, start = $" + Hex(static_cast<unsigned>(first), 4) +
              ", size = $" + Hex(static_cast<unsigned>(0x10000 - first), 4) + "; }\n";
    header += ";   SEGMENTS { CODE: load = MAIN, type = rw; }\n";
    header += "; and the command:\n";
    header += ";   cl65 -t none -C kim.cfg -o " + ShellWord(BinaryNameFor(source)) + " " +
              ShellWord(source) + "\n\n";
    return header;
  }

  [[nodiscard]] std::string Names() {
    std::sort(usedNames_.begin(), usedNames_.end(),
              [](const KimName* a, const KimName* b) { return a->address < b->address; });
    usedNames_.erase(std::unique(usedNames_.begin(), usedNames_.end()), usedNames_.end());
    std::string text;
    for (const KimName* name : usedNames_) {
      std::string line = name->name;
      PadTo(line, 8);
      line += "= $" + Hex(name->address, name->address < 0x100 ? 2 : 4);
      PadTo(line, kCommentColumn);
      text += line + "; " + name->meaning + '\n';
    }
    return text.empty() ? text : text + '\n';
  }

  static std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }

  const ListingRequest& request_;
  ImageView view_;
  std::vector<Entry> entries_;
  std::vector<bool> starts_;
  std::vector<Naming> labels_;
  std::vector<Piece> pieces_;
  std::vector<const KimName*> usedNames_;
};

}  // namespace

std::string BinaryNameFor(const std::string& sourceName) {
  const std::size_t slash = sourceName.find_last_of('/');
  std::string name = slash == std::string::npos ? sourceName : sourceName.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name + "-ca65.bin";
}

std::string ListingText(const ListingRequest& request) {
  if (!request.image.HasAddress()) {
    throw std::invalid_argument("a listing needs an image with an address");
  }
  if (tape::RunsPastTop(*request.image.start, request.image.bytes.size())) {
    throw std::invalid_argument(std::to_string(request.image.bytes.size()) + " bytes from " +
                                tape::AddressText(*request.image.start) + " run past $FFFF");
  }
  return Lister(request).Run();
}

}  // namespace vellmor::listing
