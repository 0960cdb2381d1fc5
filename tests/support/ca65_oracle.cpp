// SPDX-License-Identifier: MIT
#include "ca65_oracle.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "run_program.h"
#include "temp_folder.h"

namespace vellmor::testing {

// Finds cl65 along PATH, then builds a listing inside a throwaway folder and hands back the linked
// bytes. AssembleListing writes the linker configuration and the source there, runs cl65 through
// RunProgram, and reads the binary before the folder goes away on return. A missing tool or a
// failed build leaves assembled false, with the reason in messages.
std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  std::size_t at = 0;
  while (at <= folders.size()) {
    std::size_t end = folders.find(':', at);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(at, end - at) + "/" + program;
    if (end > at && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    // After the last entry this is size + 1, which ends the loop: "/a:/b" goes 0, 3, 6.
    at = end + 1;
  }
  return {};
}

Assembly AssembleListing(const std::string& listing, std::uint16_t start) {
  Assembly assembly;
  const std::string cl65 = FindOnPath("cl65");
  if (cl65.empty()) {
    assembly.messages = "cl65 not found on PATH: install cc65 (scripts/install-deps)";
    return assembly;
  }
  char config[160];
  // %%O comes out as %O, which ld65 replaces with the output name. The size reaches the top of
  // memory: start $2000 gives $E000.
  std::snprintf(config, sizeof config,
                "MEMORY { MAIN: file = %%O, start = $%04X, size = $%X; }\n"
                "SEGMENTS { CODE: load = MAIN, type = rw; }\n",
                static_cast<unsigned>(start), 0x10000u - start);
  const TempFolder folder;
  folder.Write("kim.cfg", config);
  folder.Write("prog.s", listing);
  ProgramRun run;
  run.arguments = {cl65, "-t", "none", "-C", "kim.cfg", "-o", "prog.bin", "prog.s"};
  run.workingFolder = folder.path();
  const ProgramResult result = RunProgram(run);
  assembly.messages = result.standardOutput + result.standardError;
  if (result.exitStatus != 0 || !Exists(folder / "prog.bin")) return assembly;
  assembly.assembled = true;
  assembly.bytes = folder.Read("prog.bin");
  return assembly;
}

}  // namespace vellmor::testing
