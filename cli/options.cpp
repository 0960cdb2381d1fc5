// SPDX-License-Identifier: MIT
#include "options.h"

#include <string_view>

#include "tape_options.h"

namespace vellmor::cli {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Walks the arguments GNU style: "-oFILE", "-o FILE", "--output=FILE",
// "--output FILE", bundled flags such as "-qi", and "--" to end the options.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  ParseResult Run() {
    bool optionsEnded = false;
    for (index_ = 0; index_ < arguments_.size() && error_.empty(); ++index_) {
      const std::string& argument = arguments_[index_];
      if (optionsEnded || argument == "-" || !StartsWith(argument, "-")) {
        options_.dumps.push_back(argument);
      } else if (argument == "--") {
        optionsEnded = true;
      } else if (StartsWith(argument, "--")) {
        LongOption(argument.substr(2));
      } else {
        ShortOptions(argument.substr(1));
      }
    }
    if (error_.empty()) CheckCombination();
    return {options_, error_};
  }

 private:
  void LongOption(const std::string& body) {
    const auto equals = body.find('=');
    const std::string name = body.substr(0, equals);
    const std::optional<std::string> attached =
        equals == std::string::npos ? std::nullopt : std::optional(body.substr(equals + 1));
    if (name == "output" || name == "directory") {
      std::optional<std::string> value = attached ? attached : NextArgument("--" + name);
      if (value) (name == "output" ? options_.output : options_.directory) = std::move(value);
      return;
    }
    if (name == "channel") {
      const std::optional<std::string> value = attached ? attached : NextArgument("--channel");
      if (!value) return;
      options_.channel = ParseChannel(*value);
      if (!options_.channel) error_ = ChannelError(*value);
      return;
    }
    if (attached) {
      error_ = "option '--" + name + "' takes no value";
      return;
    }
    if (name == "info") {
      options_.infoOnly = true;
    } else if (name == "lf") {
      options_.lineEnding = LineEnding::Lf;
    } else if (name == "quiet") {
      options_.quiet = true;
    } else if (name == "damaged") {
      options_.useDamaged = true;
    } else if (name == "merge") {
      options_.merge = true;
    } else if (name == "keep-tabs") {
      options_.controls = ControlCodes::KeepTab;
    } else if (name == "help") {
      options_.showHelp = true;
    } else if (name == "version") {
      options_.showVersion = true;
    } else {
      error_ = "unknown option '--" + name + "'";
    }
  }

  void ShortOptions(const std::string& letters) {
    for (std::size_t at = 0; at < letters.size() && error_.empty(); ++at) {
      const char letter = letters[at];
      if (letter == 'o' || letter == 'd') {
        const std::string rest = letters.substr(at + 1);
        std::optional<std::string> value =
            rest.empty() ? NextArgument(std::string("-") + letter) : std::optional(rest);
        if (value) (letter == 'o' ? options_.output : options_.directory) = std::move(value);
        return;
      }
      switch (letter) {
        case 'i': options_.infoOnly = true; break;
        case 'q': options_.quiet = true; break;
        case 'h': options_.showHelp = true; break;
        case 'V': options_.showVersion = true; break;
        default: error_ = std::string("unknown option '-") + letter + "'";
      }
    }
  }

  std::optional<std::string> NextArgument(const std::string& option) {
    if (index_ + 1 >= arguments_.size()) {
      error_ = "option '" + option + "' needs a value";
      return std::nullopt;
    }
    return arguments_[++index_];
  }

  void CheckCombination() {
    if (options_.showHelp || options_.showVersion) return;
    if (options_.dumps.empty()) {
      error_ = "no dump given";
    } else if (options_.output && options_.directory) {
      error_ = "--output and --directory exclude each other";
    } else if (options_.output && options_.dumps.size() > 1 && !options_.merge) {
      error_ = "--output takes only one dump";
    } else if (options_.infoOnly && (options_.output || options_.directory)) {
      error_ = "--info writes no text file";
    } else if (options_.directory && ReadsStandardInput()) {
      error_ = "standard input has no name: use -o";
    } else if (options_.merge && ReadsStandardInput()) {
      error_ = "--merge reads recordings, not standard input";
    }
  }

  [[nodiscard]] bool ReadsStandardInput() const {
    for (const std::string& dump : options_.dumps) {
      if (dump == "-") return true;
    }
    return false;
  }

  const std::vector<std::string>& arguments_;
  std::size_t index_ = 0;
  Options options_;
  std::string error_;
};

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& arguments) {
  return Parser(arguments).Run();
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
         "      --damaged        also convert records whose checksum failed\n"
         "      --merge          all DUMPs are recordings of one tape: copies merged\n"
         "      --channel CH     left, right or mix: the channel of a stereo recording\n"
         "                       (default: mix, or the channel that reads when mixing fails)\n"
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
