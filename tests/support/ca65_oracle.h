// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace vellmor::testing {

// What the real assembler made of a listing.
struct Assembly {
  bool assembled = false;
  std::string bytes;     // the linked binary
  std::string messages;  // cl65's output, for the failure report
};

// Assembles and links `listing` with cl65 (cc65), in the CODE segment at
// `start`, with the two-line ld65 configuration the listings name. cc65 is
// a test dependency: when cl65 is missing the answer says so in messages.
[[nodiscard]] Assembly AssembleListing(const std::string& listing, std::uint16_t start);

// The path of a program found on PATH, "" when there is none.
[[nodiscard]] std::string FindOnPath(const std::string& program);

}  // namespace vellmor::testing
