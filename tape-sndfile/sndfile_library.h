// SPDX-License-Identifier: MIT
#pragma once

// libsndfile, loaded on first use instead of linked: a dump or a paper tape
// never needs it, and loading it with its codec libraries costs a converter
// run more than the conversion itself. Only the sound adapters include this.
#include <sndfile.h>

namespace vellmor::tape {

// The library's file name as the dynamic loader looks it up (its soname).
inline constexpr const char* kSndfileLibrary = "libsndfile.so.1";

// The functions this program calls, with the signatures sndfile.h declares,
// so that the compiler checks every call against the real ones.
struct SndfileFunctions {
  decltype(&::sf_open) open = nullptr;
  decltype(&::sf_open_fd) openFd = nullptr;
  decltype(&::sf_close) close = nullptr;
  decltype(&::sf_error) error = nullptr;
  decltype(&::sf_error_number) errorNumber = nullptr;
  decltype(&::sf_strerror) strerror = nullptr;
  decltype(&::sf_readf_float) readfFloat = nullptr;
  decltype(&::sf_writef_float) writefFloat = nullptr;
  decltype(&::sf_writef_short) writefShort = nullptr;
  decltype(&::sf_seek) seek = nullptr;
  decltype(&::sf_command) command = nullptr;
};

// Loads the library once and resolves every function, or throws
// vellmor::IoFailure naming the library and what the loader said; a later
// call tries again. Safe from any thread.
[[nodiscard]] const SndfileFunctions& Sndfile();

}  // namespace vellmor::tape
