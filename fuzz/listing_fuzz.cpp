// SPDX-License-Identifier: MIT
// Any bytes listed as a 6502 program: the bytes as a dump, placed in memory
// by their first two (moved down where they would run past $FFFF), and,
// when they read as a paper tape, the tape's image with its gaps. Entries
// come from the first bytes, some inside the image and some not. A listing
// must come out whole, whatever the bytes; whether it assembles back is for
// the assembler in the tests to judge.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "listing.h"
#include "tape_file.h"

namespace {

void CheckListing(const vellmor::tape::MemoryImage& image, const std::uint8_t* data,
                  std::size_t size) {
  vellmor::listing::ListingRequest request;
  request.image = image;
  for (std::size_t at = 0; at + 1 < std::min<std::size_t>(size, 16); at += 2) {
    request.entries.push_back(static_cast<std::uint16_t>(data[at] | data[at + 1] << 8));
  }
  const std::string text = vellmor::listing::ListingText(request);
  if (text.empty() || text.back() != '\n') {
    std::fprintf(stderr, "listing_fuzz: listing ends inside a line (input of %zu bytes:", size);
    for (std::size_t at = 0; at < size && at < 64; ++at) std::fprintf(stderr, " %02X", data[at]);
    std::fprintf(stderr, "%s)\n", size > 64 ? " ..." : "");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const vellmor::tape::Tape tape = vellmor::tape::TapeFromBytes(bytes, "fuzz");
  if (tape.form == vellmor::tape::TapeForm::PaperTape) {
    if (tape.image.HasAddress()) CheckListing(tape.image, data, size);
    return 0;
  }
  if (size == 0 || size > 65536) return 0;
  vellmor::tape::MemoryImage placed;
  placed.bytes.assign(data, data + size);
  const std::size_t wanted = size >= 2 ? (data[0] | data[1] << 8) : 0;
  placed.start = static_cast<std::uint16_t>(std::min(wanted, 65536 - size));
  CheckListing(placed, data, size);
  return 0;
}
