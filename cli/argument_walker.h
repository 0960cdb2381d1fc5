// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace vellmor::cli {

// Walks command-line arguments GNU style: "-oFILE", "-o FILE", "--output=FILE",
// "--output FILE", bundled flags such as "-qi", and "--" to end the options.
// Each program says which options take a value and what every one means; the
// walk stops at the first error.
class ArgumentWalker {
 public:
  virtual ~ArgumentWalker() = default;

 protected:
  void Walk(const std::vector<std::string>& arguments);
  // Keeps the first error only: it is the one the user meets first.
  void Fail(std::string error);
  [[nodiscard]] const std::string& error() const { return error_; }

  virtual void Operand(const std::string& argument) = 0;
  // The long options that take a value ("output" for "--output FILE").
  [[nodiscard]] virtual bool TakesValue(const std::string& name) const = 0;
  // The long name of a letter that takes a value ('o' -> "output"), or null.
  [[nodiscard]] virtual const char* ValueLetter(char letter) const = 0;
  virtual void Value(const std::string& name, const std::string& value) = 0;
  // A long option without a value, by name; unknown ones fail.
  virtual void Flag(const std::string& name) = 0;
  // A letter without a value; unknown ones fail.
  virtual void Letter(char letter) = 0;

  void UnknownFlag(const std::string& name) { Fail("unknown option '--" + name + "'"); }
  void UnknownLetter(char letter) { Fail(std::string("unknown option '-") + letter + "'"); }

 private:
  void LongOption(const std::string& body);
  void Letters(const std::string& letters);
  // The argument after the current one, as the value of `option`.
  [[nodiscard]] bool NextArgument(const std::string& option, std::string& value);

  const std::vector<std::string>* arguments_ = nullptr;
  std::size_t index_ = 0;
  std::string error_;
};

}  // namespace vellmor::cli
