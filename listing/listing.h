// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memory_image.h"

namespace vellmor::listing {

// What a listing is made of.
struct ListingRequest {
  tape::MemoryImage image;  // must have an address and end within $FFFF
  // Where tracing starts; empty for the load address. The vectors at
  // $17FA-$17FF the image holds are always added.
  std::vector<std::uint16_t> entries;
  // Header lines saying where the bytes came from ("prog.ptp: paper tape,
  // 3 records"), each written as a comment.
  std::vector<std::string> origin;
  // The listing's own file name, for the command in the header ("prog.s").
  std::string sourceName = "listing.s";
};

// A 6502 listing in ca65 syntax that assembles, in ca65's CODE segment and
// linked at the image's address, to exactly the image's bytes (a gap as
// zeros). Code is told from data by tracing from the entries; targets in
// the image get labels "L2045", the KIM-1's own addresses outside it their
// names. Lines end in LF. Throws std::invalid_argument for an image without
// an address or one that runs past $FFFF.
[[nodiscard]] std::string ListingText(const ListingRequest& request);

// "prog.s" -> "prog-ca65.bin": the binary the header's command makes, a
// name no dump of the tape tools has, so following it overwrites nothing.
[[nodiscard]] std::string BinaryNameFor(const std::string& sourceName);

}  // namespace vellmor::listing
