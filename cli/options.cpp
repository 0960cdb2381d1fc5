// SPDX-License-Identifier: MIT
#include "options.h"

#include "argument_walker.h"
#include "tape_options.h"

namespace vellmor::cli {
namespace {

// Turns the command line into a ParseResult in two stages. The inherited Walk goes through the
// arguments, and the overrides here store operands, values and flags in options_; CheckCombination
// then looks at the finished set for choices that contradict each other. A bad value, an unknown
// name and a bad combination are reported through the base class, whose error() becomes
// usageError. ParseOptions uses a new Parser for each call, because options_ gathers state.
// UsageText describes the same options by hand, so the two must be changed together.
class Parser : public ArgumentWalker {
 public:
  // The combination check waits for a walk without error, so the message about a bad argument is
  // not replaced by one about its consequences. The options come back even beside an error and may
  // then be half filled: look at usageError first.
  ParseResult Run(const std::vector<std::string>& arguments) {
    Walk(arguments);
    if (error().empty()) CheckCombination();
    return {options_, error()};
  }

 private:
  // Order and duplicates are kept.
  void Operand(const std::string& argument) override { options_.dumps.push_back(argument); }

  // Each name accepted here needs its own branch in Value, whose last branch takes every remaining
  // name for "channel".
  [[nodiscard]] bool TakesValue(const std::string& name) const override {
    return name == "output" || name == "directory" || name == "channel";
  }

  // Gives the long name for a letter, so that Value needs to know only long names; nullptr means
  // the letter takes no value. --channel has no short form.
  [[nodiscard]] const char* ValueLetter(char letter) const override {
    if (letter == 'o') return "output";
    if (letter == 'd') return "directory";
    return nullptr;
  }

  // A repeated option overwrites the earlier value: after "-o a -o b" the output is "b".
  void Value(const std::string& name, const std::string& value) override {
    if (name == "output") {
      options_.output = value;
    } else if (name == "directory") {
      options_.directory = value;
    } else {
      options_.channel = ParseChannel(value);
      // An empty channel also stands for "no --channel given", so an unreadable value must fail
      // here or it would pass as the default.
      if (!options_.channel) Fail(ChannelError(value));
    }
  }

  // Flags only move a setting away from its default, so repeating one changes nothing and their
  // order does not matter.
  void Flag(const std::string& name) override {
    if (name == "info") {
      options_.infoOnly = true;
    } else if (name == "lf") {
      options_.lineEnding = LineEnding::Lf;
    } else if (name == "quiet") {
      options_.quiet = true;
    } else if (name == "damaged") {
      options_.useDamaged = true;
    } else if (name == "listing") {
      options_.listing = true;
    } else if (name == "merge") {
      options_.merge = true;
    } else if (name == "keep-tabs") {
      options_.controls = ControlCodes::KeepTab;
    } else if (name == "help") {
      options_.showHelp = true;
    } else if (name == "version") {
      options_.showVersion = true;
    } else {
      UnknownFlag(name);
    }
  }

  // Short forms of four of the flags in Flag; each must set the same field as its long name.
  void Letter(char letter) override {
    switch (letter) {
      case 'i': options_.infoOnly = true; break;
      case 'q': options_.quiet = true; break;
      case 'h': options_.showHelp = true; break;
      case 'V': options_.showVersion = true; break;
      default: UnknownLetter(letter);
    }
  }

  // The first matching rule gives the message, so "-o x -d y a b" reports the exclusion and not
  // the two dumps.
  void CheckCombination() {
    // Comes first so that --help or --version alone is not refused for lacking a dump.
    if (options_.showHelp || options_.showVersion) return;
    if (options_.dumps.empty()) {
      Fail("no dump given");
    } else if (options_.output && options_.directory) {
      Fail("--output and --directory exclude each other");
    } else if (options_.output && options_.dumps.size() > 1 && !options_.merge) {
      // Several dumps would share one file. With --merge they yield one tape, so "--merge -o x a
      // b" passes this rule.
      Fail("--output takes only one dump");
    } else if (options_.infoOnly && (options_.output || options_.directory)) {
      Fail("--info writes no text file");
    } else if (options_.directory && ReadsStandardInput()) {
      // Names in the directory are made from dump names, and one "-" among several dumps is enough
      // to refuse.
      Fail("standard input has no name: use -o");
    } else if (options_.merge && ReadsStandardInput()) {
      Fail("--merge reads recordings, not standard input");
    }
  }

  // Only the exact operand "-" counts; a file of that name can be given as "./-".
  [[nodiscard]] bool ReadsStandardInput() const {
    for (const std::string& dump : options_.dumps) {
      if (dump == "-") return true;
    }
    return false;
  }

  // Starts with the defaults of Options, so whatever the user leaves out keeps them, such as CR LF
  // line ends.
  Options options_;
};

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& arguments) {
  return Parser().Run(arguments);
}

std::string UsageText() {
  return "Usage: vellmor-convert [OPTIONS] DUMP...\n"
         "Convert KIM-1 cassette dumps and paper tapes of Micro Ade and CW Moser sources\n"
         "to text files.\n"
         "\n"
         "  -o, --output FILE    write the text to FILE; \"-\" is standard output; only with one DUMP\n"
         "  -d, --directory DIR  write each text into DIR (created if missing) instead of\n"
         "                       beside its dump\n"
         "  -i, --info           only report each dump's kind and size; convert nothing\n"
         "      --lf             end lines with LF instead of CR LF\n"
         "      --keep-tabs      keep TAB characters in the text (dropped by default)\n"
         "      --damaged        also convert damaged and torn records, holes and all\n"
         "      --listing        a tape that is no text becomes a 6502 listing (NAME.s)\n"
         "                       that ca65 assembles back to its bytes\n"
         "      --merge          all DUMPs are recordings of one tape: copies merged\n"
         "      --channel CH     left, right or mix: the channel of a stereo recording\n"
         "                       (default: the mix and each channel, every good record kept)\n"
         "  -q, --quiet          no information lines\n"
         "  -h, --help           show this help and exit\n"
         "  -V, --version        show the version and exit\n"
         "\n"
         "A DUMP is a binary dump, a MOS paper tape (\".ptp\") or a recording of the\n"
         "cassette (WAV, FLAC, AIFF, Ogg...), told apart by content. Each text record of a\n"
         "recording of several records is written as NAME-ID.asm.\n"
         "DUMP \"-\" reads standard input; its text goes to standard output unless -o says\n"
         "otherwise. Each text file is named after its dump, with the extension \".asm\".\n"
         "Exit status: 0 when every dump was converted (or read, with --info),\n"
         "1 when any was not, 2 for a usage error.\n";
}

}  // namespace vellmor::cli
