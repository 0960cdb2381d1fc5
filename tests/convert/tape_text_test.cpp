#include "tape_text.h"

#include <gtest/gtest.h>

namespace vellmor {
namespace {

TEST(TapeInfoLine, Placeholder) {
  EXPECT_EQ(TapeInfoLine(TapeKind::CWMoser, "c.bin", 7),
            "Tape file = c.bin, Size =7 is a CW Moser text file");
}

}  // namespace
}  // namespace vellmor
