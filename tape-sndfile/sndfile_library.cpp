// SPDX-License-Identifier: MIT
#include "sndfile_library.h"

#include <dlfcn.h>

#include <cerrno>
#include <string>

#include "io_failure.h"

namespace vellmor::tape {
namespace {

[[noreturn]] void ThrowNotLoaded(const std::string& why) {
  throw IoFailure("Cannot load the sound file library " + std::string(kSndfileLibrary) + " (" +
                      why + ")",
                  ENOENT);
}

// The loader's words without the library's name in front, which the
// failure names already.
std::string LoaderMessage() {
  const char* message = ::dlerror();
  std::string why = message != nullptr ? message : "unknown reason";
  const std::string prefix = std::string(kSndfileLibrary) + ": ";
  if (why.rfind(prefix, 0) == 0) why.erase(0, prefix.size());
  return why;
}

template <typename Function>
void Resolve(void* library, const char* name, Function& function) {
  void* address = ::dlsym(library, name);
  if (address == nullptr) ThrowNotLoaded(std::string(name) + " is missing");
  function = reinterpret_cast<Function>(address);
}

SndfileFunctions Load() {
  // Never closed: the functions stay in use until the program ends. Bound
  // lazily, as a linked library is: binding all of it and its codec
  // libraries at once would cost every recording time for functions it
  // never calls; the functions called here are checked below.
  void* library = ::dlopen(kSndfileLibrary, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) ThrowNotLoaded(LoaderMessage());
  SndfileFunctions functions;
  Resolve(library, "sf_open", functions.open);
  Resolve(library, "sf_open_fd", functions.openFd);
  Resolve(library, "sf_close", functions.close);
  Resolve(library, "sf_error", functions.error);
  Resolve(library, "sf_error_number", functions.errorNumber);
  Resolve(library, "sf_strerror", functions.strerror);
  Resolve(library, "sf_readf_float", functions.readfFloat);
  Resolve(library, "sf_writef_float", functions.writefFloat);
  Resolve(library, "sf_writef_short", functions.writefShort);
  Resolve(library, "sf_seek", functions.seek);
  Resolve(library, "sf_command", functions.command);
  return functions;
}

}  // namespace

const SndfileFunctions& Sndfile() {
  // A throw leaves the static uninitialised, so the next call loads again.
  static const SndfileFunctions functions = Load();
  return functions;
}

}  // namespace vellmor::tape
