// SPDX-License-Identifier: MIT
// The decoder takes samples in blocks of any size: a file read in one
// piece, a sound card's buffers and a test's odd blocks must all give the
// same records, bytes, times, doubts and faults, to the last bit.

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <random>
#include <sstream>
#include <string>

#include "audio_decoder.h"
#include "reading_cases.h"

namespace vellmor::testing {
namespace {

using tape::AudioDecoder;
using tape::Record;

// Block sizes one after another, the last repeated; a negative first entry
// asks for random sizes from 1 to its magnitude (seeded by the second entry).
struct BlockPattern {
  std::string name;
  std::vector<long> sizes;
};

// Test output names the pattern.
inline void PrintTo(const BlockPattern& pattern, std::ostream* out) { *out << pattern.name; }

// Adds sizes until they reach total, so the last one may run past the end and Decode has to trim
// it. A pattern needs at least one entry, two if the first is negative, and a repeated size must
// be above zero or the loop would not end. A total of 0 gives an empty list.
std::vector<std::size_t> BlockSizes(const BlockPattern& pattern, std::size_t total) {
  std::vector<std::size_t> sizes;
  if (pattern.sizes[0] < 0) {
    std::mt19937 random(static_cast<unsigned>(pattern.sizes[1]));
    std::uniform_int_distribution<std::size_t> size(1, static_cast<std::size_t>(-pattern.sizes[0]));
    // emplace_back returns the new element, so one statement both stores the size and counts it.
    for (std::size_t done = 0; done < total;) done += sizes.emplace_back(size(random));
    return sizes;
  }
  std::size_t done = 0;
  for (std::size_t i = 0; done < total; ++i) {
    // The index stops at the last entry: {7, 31, 1777, 4093} gives 7, 31, 1777, 4093, 4093 and so
    // on.
    done += sizes.emplace_back(static_cast<std::size_t>(pattern.sizes[std::min(i, pattern.sizes.size() - 1)]));
  }
  return sizes;
}

// Everything the decoder reports, doubles exactly (hexadecimal), one line each.
std::string Everything(const std::vector<Record>& records, const std::vector<tape::Fault>& faults) {
  std::ostringstream out;
  // %a writes every bit of the value, so two doubles that differ only in the last place give
  // different text. Rounded decimals could hide that.
  const auto exact = [](double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return std::string(text);
  };
  for (const Record& r : records) {
    out << "record " << int(r.id) << ' ' << r.address << ' ' << r.checksum << ' ' << r.checksumGood << ' '
        << r.complete << ' ' << r.checksumRepaired << ' ' << exact(r.origin.startSeconds) << ' '
        << exact(r.origin.endSeconds) << " speed " << r.sound.hypertape << " level " << exact(r.sound.levelDb)
        << " snr " << exact(r.sound.snrDb) << "\n  data";
    // int() because a uint8_t would be streamed as a character, not a number.
    for (const std::uint8_t byte : r.data) out << ' ' << int(byte);
    out << "\n  confidence";
    for (const float c : r.confidence) out << ' ' << exact(c);
    // Both lists print in the same form and a fixed order, data doubts before checksum doubts.
    // Pointers keep the lists from being copied.
    for (const auto* list : {&r.doubts, &r.checksumDoubts}) {
      for (const tape::DoubtfulByte& d : *list) {
        out << "\n  doubt " << d.offset << ' ' << exact(d.seconds) << ' ' << exact(d.confidence);
        for (const std::uint8_t a : d.alternatives) out << ' ' << int(a);
      }
    }
    for (const tape::RepairedByte& repair : r.repairs) {
      out << "\n  repair " << repair.offset << ' ' << exact(repair.seconds) << ' ' << int(repair.read);
    }
    out << '\n';
  }
  for (const tape::Fault& fault : faults) out << "fault " << fault.where << ": " << fault.what << '\n';
  return out.str();
}

// Feeds the blocks in order, then calls Finish before taking anything, so that whatever the
// decoder still holds at the end of the sound is in the result. The sizes must add up to at least
// the sample count, or the tail would go unheard.
std::string Decode(const Samples& samples, int rate, const std::vector<std::size_t>& sizes) {
  AudioDecoder decoder(rate, "tape.wav");
  std::size_t done = 0;
  for (const std::size_t size : sizes) {
    // Trims the last block: with 100 samples left and a size of 4093, it feeds 100.
    const std::size_t count = std::min(size, samples.size() - done);
    decoder.Feed(samples.data() + done, count);
    done += count;
  }
  decoder.Finish();
  const std::vector<Record> records = decoder.TakeRecords();
  return Everything(records, decoder.TakeFaults());
}

// Two records one after the other, each played as the named case plays it.
struct Recording {
  std::string caseName;
  Samples samples;
  int rate = 44100;
};

// Finds the case by name in ReadingCases. An unknown name fails the running test and gives an
// empty recording, which then also fails the search for its records.
Recording Play(const std::string& caseName) {
  for (const ReadingCase& reading : ReadingCases()) {
    if (reading.name != caseName) continue;
    Recording recording{caseName, reading.play(SampleRecord(96, 0x21, 0x0200, 5), reading.speed, reading.sampleRate),
                        reading.sampleRate};
    // The second record has its own id, size and seed, so a mix-up of the two would show. Joined
    // to the first, it makes the decoder carry its state from one record into the next.
    const Samples second = reading.play(SampleRecord(80, 0x22, 0x0400, 6), reading.speed, reading.sampleRate);
    recording.samples.insert(recording.samples.end(), second.begin(), second.end());
    return recording;
  }
  ADD_FAILURE() << "no case " << caseName;
  return {};
}

// Built once, on the first call, and shared by all the patterns, since encoding and degrading the
// sound again for each would only repeat the same work.
const std::vector<Recording>& Recordings() {
  static const std::vector<Recording> recordings = [] {
    std::vector<Recording> all;
    for (const char* name : {"normal_clean", "normal_rate_96000", "hypertape3_dropouts_15_to_20_db",
                             "hypertape3_hiss_12_db", "hypertape6_all_at_once", "hypertape6_rate_22050"}) {
      all.push_back(Play(name));
    }
    return all;
  }();
  return recordings;
}

class BlockSizeTest : public ::testing::TestWithParam<BlockPattern> {};

TEST_P(BlockSizeTest, ReadsAsInOneBlock) {
  for (const Recording& recording : Recordings()) {
    SCOPED_TRACE(recording.caseName);
    const std::string whole = Decode(recording.samples, recording.rate, {recording.samples.size()});
    // Ids print in decimal: 0x21 is 33 and 0x22 is 34. Without these two checks a decoder that
    // found nothing would pass, as two empty results are equal.
    ASSERT_NE(whole.find("record 33"), std::string::npos) << whole;
    ASSERT_NE(whole.find("record 34"), std::string::npos) << whole;
    EXPECT_EQ(Decode(recording.samples, recording.rate, BlockSizes(GetParam(), recording.samples.size())), whole);
  }
}

// The patterns put block ends in different places: after every sample, at uneven distances, at and
// just past a power of two, and at random with fixed seeds, so that a failure can be repeated.
INSTANTIATE_TEST_SUITE_P(Patterns, BlockSizeTest,
                         ::testing::Values(BlockPattern{"one_sample", {1}}, BlockPattern{"primes", {7, 31, 1777, 4093}},
                                           BlockPattern{"stretch_and_one_off", {31, 32, 33}},
                                           BlockPattern{"sound_card_16384", {16384}},
                                           BlockPattern{"large_65537", {65537}},
                                           BlockPattern{"random_up_to_9000", {-9000, 1}},
                                           BlockPattern{"random_up_to_64", {-64, 2}}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vellmor::testing
