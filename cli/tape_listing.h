// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "listing.h"
#include "tape_file.h"

namespace vellmor::cli {

// One listing to write: its file, what it lists and the information line.
struct TapeListing {
  std::string target;  // "-" for standard output
  listing::ListingRequest request;
  std::string what;  // "$0200-$02FF, 256 bytes, listing"
};

// Where the listings go: --output (one file, or "-"), else NAME.s beside
// the tape or in `directory`.
struct ListingTargets {
  std::optional<std::string> output;
  std::optional<std::string> directory;
};

// The listing of a tape's memory image, `image` being that image placed
// where the user asked (a dump needs an address).
[[nodiscard]] TapeListing ImageListing(const tape::Tape& tape, const tape::MemoryImage& image,
                                       const std::vector<std::uint16_t>& entries,
                                       const ListingTargets& targets);

// One listing per record of a recording (damaged ones only when asked
// for), named as dump names its files: NAME-ID.s. Empty when there is no
// such record. Throws std::invalid_argument when --output names one file
// for several listings.
[[nodiscard]] std::vector<TapeListing> RecordListings(const tape::Tape& tape, bool useDamaged,
                                                      const std::vector<std::uint16_t>& entries,
                                                      const ListingTargets& targets);

}  // namespace vellmor::cli
