// SPDX-License-Identifier: MIT
#pragma once

#include "output_names.h"

namespace vellmor::cli {

// The command line names its files as the library does (output_names.h).
using tape::RecordDumpNames;
using tape::RecordFileNames;

}  // namespace vellmor::cli
