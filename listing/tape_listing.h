// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "listing.h"
#include "tape_file.h"

// The listings a tape gives, named and headed as every front names them:
// the command line writes them, a web page offers them for download.
namespace vellmor::listing {

// One listing to write: its file, what it lists and the information line.
struct TapeListing {
  std::string target;  // the file's name, "-" for standard output
  ListingRequest request;
  std::string what;  // "$0200-$02FF, 256 bytes, listing"
};

// Where the listings go: --output (one file, or "-"), else NAME.s beside
// the tape or in `directory`.
struct ListingTargets {
  std::optional<std::string> output;
  std::optional<std::string> directory;
  // A lone record's listing is named as its tape (NAME.s), as dump names a
  // lone record's file; false when other records of the tape are written
  // beside it (the converter's texts), so NAME-ID.s tells them apart.
  bool loneAsTape = true;
};

// The listing of a tape's memory image, `image` being that image placed
// where the user asked (a dump needs an address).
[[nodiscard]] TapeListing ImageListing(const tape::Tape& tape, const tape::MemoryImage& image,
                                       const std::vector<std::uint16_t>& entries,
                                       const ListingTargets& targets);

// The records of a recording a listing is made of: those whose checksum
// held, and the others too when the user asked for them.
[[nodiscard]] std::vector<const tape::Record*> ChosenRecords(const tape::Tape& tape,
                                                             bool useDamaged);

// One listing per record, named as dump names its files: NAME.s for a lone
// record, else NAME-ID.s each.
// Throws std::invalid_argument when --output names one file for several
// listings.
[[nodiscard]] std::vector<TapeListing> RecordListings(const tape::Tape& tape,
                                                      const std::vector<const tape::Record*>& records,
                                                      const std::vector<std::uint16_t>& entries,
                                                      const ListingTargets& targets);

// "FILE: WHAT -> TARGET", told once a listing is written; `shownTarget` is
// the target as the user reads it ("standard output" for "-").
[[nodiscard]] std::string WrittenLine(const std::string& file, const TapeListing& listing,
                                      const std::string& shownTarget);

}  // namespace vellmor::listing
