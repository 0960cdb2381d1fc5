// SPDX-License-Identifier: MIT
#include "cli_case.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "run_program.h"
#include "temp_folder.h"

namespace vellmor::testing {

// Plays one CliCase from start to end: fills a fresh folder, runs the program inside it, then
// compares exit status, both outputs and the files left behind. A wrong status or output does not
// stop the check, so one run shows these differences together.
void CheckCliCase(const std::string& program, const CliCase& c, const Files& common) {
  const TempFolder folder;
  Files files = common;
  files.insert(files.end(), c.files.begin(), c.files.end());
  for (const auto& [name, bytes] : files) {
    // A name such as "texts/keep" needs its folder first; for a plain name the parent is already
    // there and nothing happens.
    std::filesystem::create_directories(std::filesystem::path(folder / name).parent_path());
    folder.Write(name, bytes);
  }

  ProgramRun run;
  run.arguments = {program};
  run.arguments.insert(run.arguments.end(), c.arguments.begin(), c.arguments.end());
  run.standardInput = c.standardInput;
  run.workingFolder = folder.path();
  const ProgramResult result = RunProgram(run);

  EXPECT_EQ(result.exitStatus, c.status);
  EXPECT_EQ(result.standardOutput, c.standardOutput);
  EXPECT_EQ(result.standardError, c.standardError);
  for (const auto& [name, bytes] : c.expectedFiles) {
    if (bytes) {
      // Ends the whole check when the file is missing, as there are no bytes to compare.
      ASSERT_TRUE(Exists(folder / name)) << name;
      EXPECT_EQ(ReadFile(folder / name), *bytes) << name;
    } else {
      EXPECT_FALSE(Exists(folder / name)) << name;
    }
  }
  // Whatever happened, the inputs are as they were.
  for (const auto& [name, bytes] : common) EXPECT_EQ(ReadFile(folder / name), bytes) << name;
}

}  // namespace vellmor::testing
