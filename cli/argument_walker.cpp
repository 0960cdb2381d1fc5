// SPDX-License-Identifier: MIT
#include "argument_walker.h"

#include <string_view>
#include <utility>

namespace vellmor::cli {
namespace {

// Sorts arguments into operands, long options and bundled letters and hands them to the subclass's
// handlers. Walk steps index_ through the list; NextArgument moves it on too when an option takes
// the following argument as its value, so Walk does not visit that argument again. The first Fail
// fills error_, which ends both loops.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

void ArgumentWalker::Walk(const std::vector<std::string>& arguments) {
  arguments_ = &arguments;
  bool optionsEnded = false;
  for (index_ = 0; index_ < arguments.size() && error_.empty(); ++index_) {
    const std::string& argument = arguments[index_];
    // A lone "-" is an operand, so it is tested before anything that looks at the dash.
    if (optionsEnded || argument == "-" || !StartsWith(argument, "-")) {
      Operand(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (StartsWith(argument, "--")) {
      LongOption(argument.substr(2));
    } else {
      Letters(argument.substr(1));
    }
  }
}

void ArgumentWalker::Fail(std::string error) {
  if (error_.empty()) error_ = std::move(error);
}

void ArgumentWalker::LongOption(const std::string& body) {
  const auto equals = body.find('=');
  const std::string name = body.substr(0, equals);
  if (TakesValue(name)) {
    std::string value;
    // "--output=" gives an empty value; it does not reach for the next argument.
    if (equals != std::string::npos) {
      Value(name, body.substr(equals + 1));
    } else if (NextArgument("--" + name, value)) {
      Value(name, value);
    }
  } else if (equals != std::string::npos) {
    Fail("option '--" + name + "' takes no value");
  } else {
    Flag(name);
  }
}

void ArgumentWalker::Letters(const std::string& letters) {
  for (std::size_t at = 0; at < letters.size() && error_.empty(); ++at) {
    const char letter = letters[at];
    // In "-qoFILE", q is handled as a flag, then o takes "FILE" and ends the bundle.
    if (const char* name = ValueLetter(letter)) {
      // The rest of the argument is the value ("-oFILE"), or else the next one.
      std::string value = letters.substr(at + 1);
      if (!value.empty() || NextArgument(std::string("-") + letter, value)) Value(name, value);
      return;
    }
    Letter(letter);
  }
}

bool ArgumentWalker::NextArgument(const std::string& option, std::string& value) {
  if (index_ + 1 >= arguments_->size()) {
    Fail("option '" + option + "' needs a value");
    return false;
  }
  // Taken whatever it looks like: "-o -q" gives the value "-q".
  value = (*arguments_)[++index_];
  return true;
}

}  // namespace vellmor::cli
