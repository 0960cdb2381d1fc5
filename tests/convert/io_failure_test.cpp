// SPDX-License-Identifier: MIT
#include "io_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace vellmor {
namespace {

// Checks that an error number and the file action under way together select the text a user sees,
// and that a thrown failure carries both text and number.
TEST(DescribeIoError, GivesTheShortTextUsersKnow) {
  struct Case {
    int error;
    FileAction action;
    std::string description;
  };
  // The action matters where one number has two meanings: ENOENT gives "File not found" on Read
  // but "Invalid filename" on Create. EIO expects the system's own strerror text.
  const Case cases[] = {
      {EACCES, FileAction::Create, "Access denied"},
      {EPERM, FileAction::Read, "Access denied"},
      {EROFS, FileAction::Create, "Access denied"},
      {EISDIR, FileAction::Create, "Access denied"},
      {ENOENT, FileAction::Read, "File not found"},
      {ENOTDIR, FileAction::Read, "File not found"},
      {ENOENT, FileAction::Create, "Invalid filename"},
      {ENOTDIR, FileAction::Create, "Invalid filename"},
      {ENAMETOOLONG, FileAction::Read, "Invalid filename"},
      {ENOSPC, FileAction::Write, "Disk full"},
      {EMFILE, FileAction::Read, "Too many open files"},
      {0, FileAction::Write, "Input/output error"},  // a reason lost is never "Success"
      {ENFILE, FileAction::Create, "Too many open files"},
      {EIO, FileAction::Write, std::strerror(EIO)},
  };
  for (const Case& c : cases) {
    // EXPECT lets the remaining rows run after a mismatch; the number tells apart rows sharing a
    // description.
    EXPECT_EQ(DescribeIoError(c.error, c.action), c.description) << "errno " << c.error;
  }
}

TEST(IoFailure, CarriesDescriptionAndNumber) {
  try {
    ThrowIoFailure(ENOSPC, FileAction::Close);
  } catch (const IoFailure& failure) {
    EXPECT_STREQ(failure.what(), "Disk full");
    EXPECT_EQ(failure.errorNumber(), ENOSPC);
  }
}

}  // namespace
}  // namespace vellmor
