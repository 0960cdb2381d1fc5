// SPDX-License-Identifier: MIT
#include "tape_options.h"

#include <string_view>

#include "argument_walker.h"

namespace vellmor::cli {
namespace {

// Turns the arguments of vellmor-tape into checked options or an error text. TapeParser's
// overrides receive operands, flags and values one at a time and fill a single TapeOptions, using
// small parsers that return nothing on bad input and leave the wording of the error to the caller.
// Only when that ends without an error are the options checked against each other, because a rule
// may depend on an argument that comes later on the line. The usage text repeats names, ranges and
// defaults by hand, so a changed option has to be changed there as well.
bool StartsWith(std::string_view text, std::string_view prefix) {
  // A text shorter than the prefix is simply compared whole and differs; substr from 0 cannot
  // throw.
  return text.substr(0, prefix.size()) == prefix;
}

// Names match exactly, in lower case. A new command also belongs in kCommands, which the error
// messages quote.
std::optional<TapeCommand> CommandNamed(const std::string& name) {
  if (name == "info") return TapeCommand::Info;
  if (name == "dump") return TapeCommand::Dump;
  if (name == "list") return TapeCommand::List;
  if (name == "ptp") return TapeCommand::PaperTape;
  if (name == "wav") return TapeCommand::Wav;
  if (name == "devices") return TapeCommand::Devices;
  if (name == "record") return TapeCommand::Record;
  if (name == "play") return TapeCommand::Play;
  return std::nullopt;
}

// The sound must hold both tones well below half the rate.
constexpr int kLowestRate = 11025;
constexpr int kHighestRate = 192000;
// A day of recording is more than any cassette holds.
constexpr double kLongestSeconds = 86400.0;

constexpr const char* kCommands = "info, dump, list, ptp, wav, devices, record or play";

// "12", "2.5": seconds, more than 0.
std::optional<double> Seconds(const std::string& text) {
  // The length limit keeps the digits few enough that the sum below stays far from any overflow.
  if (text.empty() || text.size() > 12) return std::nullopt;
  double value = 0.0;
  // Does two jobs: 0 means no point has been seen yet, afterwards it is the weight of the last
  // digit read. "2.5" gives 2, the point sets 1, then the 5 is weighted 0.1 and makes 2.5. A
  // second point finds the scale no longer 0 and is refused as a non-digit.
  double scale = 0.0;
  for (const char ch : text) {
    if (ch == '.' && scale == 0.0) {
      scale = 1.0;
    } else if (ch >= '0' && ch <= '9') {
      if (scale == 0.0) {
        value = value * 10 + (ch - '0');
      } else {
        scale /= 10;
        value += scale * (ch - '0');
      }
    } else {
      return std::nullopt;
    }
  }
  // Also refuses "0" and a lone ".", which both arrive here as 0. Exactly 86400 is still accepted.
  if (value <= 0.0 || value > kLongestSeconds) return std::nullopt;
  return value;
}

// Digits only, so a sign or a space is refused. Six digits give at most 999999, which fits an int
// without an overflow check.
std::optional<int> Decimal(const std::string& text) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  return value;
}

// Collects into options_ as the arguments are walked, so one object serves one command line;
// ParseTapeOptions makes a fresh one for each call.
class TapeParser : public ArgumentWalker {
 public:
  TapeParseResult Run(const std::vector<std::string>& arguments) {
    Walk(arguments);
    // Skipped after an error in a single argument: the options are then incomplete, and a
    // complaint about their combination would mislead.
    if (error().empty()) CheckCombination();
    return {options_, error()};
  }

 private:
  void Operand(const std::string& argument) override {
    // The first operand is the command and all later ones are files, so "info dump" asks about a
    // file named "dump". Options may stand before the command, since nothing here depends on their
    // place.
    if (options_.command != TapeCommand::None) {
      options_.files.push_back(argument);
      return;
    }
    const std::optional<TapeCommand> command = CommandNamed(argument);
    if (!command) {
      Fail("unknown command '" + argument + "' (" + kCommands + ")");
      return;
    }
    options_.command = *command;
  }

  [[nodiscard]] bool TakesValue(const std::string& name) const override {
    // Each name listed here needs its own branch in Value, whose last branch takes whatever is
    // left for --channel.
    return name == "output" || name == "directory" || name == "address" || name == "id" ||
           name == "hypertape" || name == "rate" || name == "channel" || name == "entry" ||
           name == "device" || name == "seconds" || name == "stop-after-silence";
  }

  // Gives the long name of a short option that takes a value, so that -o and --output can share
  // one branch in Value. A null pointer means that the letter takes none.
  [[nodiscard]] const char* ValueLetter(char letter) const override {
    if (letter == 'o') return "output";
    if (letter == 'd') return "directory";
    return nullptr;
  }

  void Flag(const std::string& name) override {
    if (name == "damaged") {
      options_.useDamaged = true;
    } else if (name == "merge") {
      options_.merge = true;
    } else if (name == "normal") {
      // 1 records that normal speed was asked for, while 0 means that no speed was given. The two
      // must stay apart, as CheckCombination words its error by it. --hypertape sets the same
      // field, so the later of the two wins.
      options_.hypertape = 1;
    } else if (name == "square") {
      options_.square = true;
    } else if (name == "quiet") {
      options_.quiet = true;
    } else if (name == "help") {
      options_.showHelp = true;
    } else if (name == "version") {
      options_.showVersion = true;
    } else {
      UnknownFlag(name);
    }
  }

  void Letter(char letter) override {
    switch (letter) {
      case 'q': options_.quiet = true; break;
      case 'h': options_.showHelp = true; break;
      case 'V': options_.showVersion = true; break;
      default: UnknownLetter(letter);
    }
  }

  void Value(const std::string& name, const std::string& value) override {
    if (name == "output") {
      options_.output = value;
    } else if (name == "directory") {
      options_.directory = value;
    } else if (name == "address") {
      options_.address = ParseAddress(value);
      if (!options_.address) Fail("--address needs one to four hex digits, not '" + value + "'");
    } else if (name == "entry") {
      AddEntries(value);
    } else if (name == "id") {
      // The length is checked first because ParseAddress accepts up to four digits: "100" would
      // pass as $100 and lose its top digit in the cast. With two characters the largest value is
      // FF, which fits a byte. A prefix counts towards the two, so "$A" is 10.
      const std::optional<std::uint16_t> id = value.size() <= 2 ? ParseAddress(value) : std::nullopt;
      if (id) options_.id = static_cast<std::uint8_t>(*id);
      if (!id) Fail("--id needs one or two hex digits, not '" + value + "'");
    } else if (name == "hypertape") {
      if (value == "2" || value == "3" || value == "6") {
        // The comparison above allows only these single characters, so subtracting '0' gives the
        // number: "6" becomes 6.
        options_.hypertape = value[0] - '0';
      } else {
        Fail("--hypertape is 2, 3 or 6, not '" + value + "'");
      }
    } else if (name == "device") {
      options_.device = value;
    } else if (name == "seconds" || name == "stop-after-silence") {
      // Both options share one parser and one range; the assignment below picks the field by name.
      const std::optional<double> seconds = Seconds(value);
      if (!seconds) Fail("--" + name + " needs a number of seconds, not '" + value + "'");
      (name == "seconds" ? options_.seconds : options_.stopAfterSilence) = seconds;
    } else if (name == "rate") {
      const std::optional<int> rate = Decimal(value);
      // The range is checked here because Decimal knows none: "8000" is a good number but lies
      // below kLowestRate and gets the same message as a text that is no number.
      if (rate && *rate >= kLowestRate && *rate <= kHighestRate) {
        options_.sampleRate = *rate;
      } else {
        Fail("--rate is " + std::to_string(kLowestRate) + " to " +
             std::to_string(kHighestRate) + " Hz, not '" + value + "'");
      }
    } else {
      // Reached by elimination: of the names in TakesValue only "channel" is left.
      options_.channel = ParseChannel(value);
      if (!options_.channel) Fail(ChannelError(value));
    }
  }

  // "2000,2100": several entries in one value, as in several --entry.
  void AddEntries(const std::string& value) {
    // Start of the part being read. For "2000,2100" the comma is found at 4, $2000 is stored and
    // the start moves to 5; no further comma is found, so the rest, $2100, is the last part.
    std::size_t at = 0;
    while (true) {
      const std::size_t comma = value.find(',', at);
      const std::string part = value.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      // An empty part is refused here, so "2000,,2100" and a trailing comma are errors. After a
      // trailing comma the start equals the length, which substr still accepts and answers with an
      // empty string.
      const std::optional<std::uint16_t> entry = ParseAddress(part);
      if (!entry) {
        Fail("--entry needs hex addresses separated by commas, not '" + value + "'");
        return;
      }
      // Added to what earlier --entry options gave, in the order given and with duplicates kept.
      options_.entries.push_back(*entry);
      if (comma == std::string::npos) return;
      at = comma + 1;
    }
  }

  // Checks what can only be judged with the whole line known. The tests run from general to
  // particular and stop at the first that fails, so the user reads about the missing command
  // before any detail of its options.
  void CheckCombination() {
    // Help and version need neither command nor file. Without this, a plain --help would end as
    // "no command given", because RunProgramFront looks at the usage error first.
    if (options_.showHelp || options_.showVersion) return;
    // Stands before the split below, so it covers devices and record too, and CheckLiveCombination
    // need not repeat it.
    if (options_.square && options_.command != TapeCommand::Wav && options_.command != TapeCommand::Play) {
      Fail("--square is for wav and play only");
      return;
    }
    // The live commands have rules of their own, and must leave before the next test, which
    // refuses the very options that record and play take.
    if (options_.command == TapeCommand::Devices || options_.command == TapeCommand::Record ||
        options_.command == TapeCommand::Play) {
      CheckLiveCombination();
      return;
    }
    if (options_.device || options_.seconds || options_.stopAfterSilence) {
      Fail("--device, --seconds and --stop-after-silence are for record and play only");
      return;
    }
    const bool writesPaperTape = options_.command == TapeCommand::PaperTape;
    const bool writesWav = options_.command == TapeCommand::Wav;
    const bool writesOne = writesPaperTape || writesWav;
    const bool lists = options_.command == TapeCommand::List;
    // The rate is compared with its default, as there is no separate note of whether --rate was
    // given; an explicit --rate 44100 therefore counts as not given. The 44100 must match the
    // default in TapeOptions, or every other command would be refused.
    const bool wavOptions = options_.id || options_.hypertape != 0 || options_.sampleRate != 44100;
    if (options_.command == TapeCommand::None) {
      Fail(std::string("no command given (") + kCommands + ")");
    } else if (options_.files.empty()) {
      Fail("no file given");
    } else if (options_.directory && options_.command != TapeCommand::Dump) {
      Fail("--directory is for dump only");
    } else if ((options_.output || options_.address) && !writesOne && !lists) {
      // Only one option is named: with both given, --output is.
      Fail(std::string(options_.output ? "--output" : "--address") +
           " is for list, ptp and wav only");
    } else if (!options_.entries.empty() && !lists) {
      Fail("--entry is for list only");
    } else if (lists && options_.output && *options_.output != "-" && options_.files.size() > 1 &&
               !options_.merge) {
      // Several files would each overwrite the one output. Standard output can take them one after
      // another, and --merge makes a single tape of them.
      Fail("list --output takes only one file (or \"-\" for standard output)");
    } else if (wavOptions && !writesWav) {
      // Exactly 1 can only come from --normal, so the message names the option the user typed.
      Fail(options_.hypertape == 1 ? "--normal is for wav only"
                                   : "--id, --hypertape and --rate are for wav and play only");
    } else if (writesWav && options_.output == "-") {
      // An output that was not given compares unequal to "-", so the default name passes.
      Fail("a WAV is written to a file, not to standard output");
    } else if (writesOne && options_.files.size() > 1 && !options_.merge) {
      Fail(std::string(writesWav ? "wav" : "ptp") + " takes only one file");
    } else {
      for (const std::string& file : options_.files) {
        if (file == "-") Fail("standard input is not read: give a file");
      }
    }
  }

  // The commands that work with the sound card.
  void CheckLiveCombination() {
    // Called only for devices, record and play, so whatever passes every branch is accepted.
    const TapeCommand command = options_.command;
    const bool records = command == TapeCommand::Record;
    const bool plays = command == TapeCommand::Play;
    if (command == TapeCommand::Devices) {
      if (!options_.files.empty()) Fail("devices takes no file");
      else if (options_.output || options_.directory || options_.address || options_.id ||
               options_.hypertape != 0 || options_.sampleRate != 44100 || options_.device ||
               options_.seconds || options_.stopAfterSilence || options_.channel ||
               options_.merge || options_.useDamaged) {
        Fail("devices takes no options");
      }
    } else if (records && !options_.files.empty()) {
      // Comes before the option tests, so "record tape.wav" is told where the capture goes,
      // whatever else is on the line.
      Fail("record takes no file: the capture goes to --output");
    } else if (records && (options_.address || options_.id || options_.hypertape != 0 ||
                           options_.merge)) {
      Fail("--address, --id, --hypertape and --merge are not for record");
    } else if (records && options_.output == "-") {
      Fail("a WAV is written to a file, not to standard output");
    } else if (plays && options_.files.size() != 1) {
      // Must stay ahead of the last branch, which calls front(): that is only defined when there
      // is a file.
      Fail(options_.files.empty() ? "no file given" : "play takes only one file");
    } else if (plays && (options_.output || options_.directory || options_.seconds ||
                         options_.stopAfterSilence || options_.merge)) {
      Fail("--output, --directory, --seconds, --stop-after-silence and --merge are not for play");
    } else if (plays && options_.files.front() == "-") {
      Fail("standard input is not read: give a file");
    }
  }

  TapeOptions options_;
};

// Takes both cases, so 'f' and 'F' are 15. The letters are compared directly, independent of the
// locale.
std::optional<int> HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return std::nullopt;
}

}  // namespace

TapeParseResult ParseTapeOptions(const std::vector<std::string>& arguments) {
  return TapeParser().Run(arguments);
}

// Always reads hex, with or without a prefix: "10" is 16. One prefix at most is removed, so
// "$0x20" fails at the 'x'. Leading zeros count as digits, which makes "02000" too long.
std::optional<std::uint16_t> ParseAddress(const std::string& text) {
  std::string_view digits = text;
  if (StartsWith(digits, "$")) {
    digits.remove_prefix(1);
  } else if (StartsWith(digits, "0x") || StartsWith(digits, "0X")) {
    digits.remove_prefix(2);
  }
  // Refuses a bare "$" or "0x". Four digits reach FFFF at most, so the cast at the end loses
  // nothing.
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (const char ch : digits) {
    const std::optional<int> digit = HexDigit(ch);
    if (!digit) return std::nullopt;
    // "$20FF" runs through 2, 32, 527 and 8447, which is $20FF.
    value = value * 16 + static_cast<unsigned>(*digit);
  }
  return static_cast<std::uint16_t>(value);
}

// Only these lower-case words are known; for anything else the caller reports ChannelError.
std::optional<tape::Channel> ParseChannel(const std::string& text) {
  if (text == "mix") return tape::Channel::Mix;
  if (text == "left") return tape::Channel::Left;
  if (text == "right") return tape::Channel::Right;
  return std::nullopt;
}

std::string ChannelError(const std::string& text) {
  return "--channel is left, right or mix, not '" + text + "'";
}

// The rates are written out here, not taken from kLowestRate and kHighestRate, so a change there
// does not reach this text.
std::string TapeUsageText() {
  return "Usage: vellmor-tape info FILE...\n"
         "       vellmor-tape dump [-d DIR] FILE...\n"
         "       vellmor-tape list [-o OUT] [--entry HHHH[,HHHH...]] [--address HHHH]\n"
         "                         FILE...\n"
         "       vellmor-tape ptp [-o OUT] [--address HHHH] FILE\n"
         "       vellmor-tape wav [-o OUT] [--id HH] [--address HHHH]\n"
         "                        [--hypertape 2|3|6 | --normal] [--rate HZ] [--square] FILE\n"
         "       vellmor-tape devices\n"
         "       vellmor-tape record [-o OUT.wav] [-d DIR] [--device NAME] [--rate HZ]\n"
         "                           [--seconds N] [--stop-after-silence S]\n"
         "       vellmor-tape play [--device NAME] [--hypertape 2|3|6] [--address HHHH]\n"
         "                         [--id HH] [--square] FILE\n"
         "Move KIM-1 tapes between forms: binary dumps, MOS paper tapes and cassette\n"
         "recordings; record from and play to a cassette through the sound card.\n"
         "\n"
         "  info                 what each file holds: form, records, gaps, faults\n"
         "  dump                 write each tape's memory image as a binary dump (NAME.bin)\n"
         "  list                 write a 6502 listing (NAME.s) that ca65 assembles back to\n"
         "                       the same bytes\n"
         "  ptp                  write a paper tape (NAME.ptp), as the KIM-1 monitor punches it\n"
         "  wav                  write a 16-bit mono WAV (NAME.wav) the KIM-1 loads from cassette\n"
         "  devices              list the sound input and output devices, defaults marked\n"
         "  record               capture from a cassette deck, reporting each record as it\n"
         "                       ends; the capture is kept as a WAV; Ctrl-C stops\n"
         "  play                 play FILE to the sound card, as wav writes it, for a KIM-1\n"
         "\n"
         "  -d, --directory DIR  dump: write into DIR (created if missing); record: also\n"
         "                       write each record read there as a binary dump\n"
         "  -o, --output FILE    list, ptp, wav: write to FILE; \"-\" is standard output\n"
         "                       (list, ptp); record: the capture (default\n"
         "                       tape-YYYYMMDD-HHMMSS.wav)\n"
         "      --address HHHH   list, ptp, wav, play: load address in hex (needed for a binary\n"
         "                       dump; moves the image of a paper tape or recording)\n"
         "      --entry HHHH,... list: where the program starts (default: the load\n"
         "                       address); vectors at $17FA-$17FF are always followed\n"
         "      --id HH          wav, play: the record's ID in hex (default 01)\n"
         "      --hypertape N    wav, play: Hypertape at 2, 3 or 6 times the normal speed\n"
         "      --normal         wav: normal speed (default, except that a recording's\n"
         "                       records keep the speed each was read at)\n"
         "      --rate HZ        wav, record, play: sample rate, 11025 to 192000\n"
         "                       (default 44100)\n"
         "      --square         wav, play: a square wave, as the KIM-1's own port writes it,\n"
         "                       instead of sine tones (some interfaces and emulators expect it)\n"
         "      --device NAME    record, play: the sound device (default: the system's)\n"
         "      --seconds N      record: stop after N seconds\n"
         "      --stop-after-silence S\n"
         "                       record: stop after S seconds of silence after a record\n"
         "      --channel CH     left, right or mix: the channel of a stereo recording\n"
         "                       (default: the mix and each channel, every good record kept)\n"
         "      --merge          all FILEs are recordings of one tape: copies merged\n"
         "      --damaged        also use damaged and torn records\n"
         "  -q, --quiet          no information lines\n"
         "  -h, --help           show this help and exit\n"
         "  -V, --version        show the version and exit\n"
         "\n"
         "A FILE is a binary dump, a paper tape or a recording (WAV, FLAC, AIFF, Ogg...),\n"
         "told apart by content.\n"
         "Exit status: 0 when every file was read (and written) without a fault\n"
         "(record: when at least one record was read good), 1 when any was not,\n"
         "2 for a usage error.\n";
}

}  // namespace vellmor::cli
