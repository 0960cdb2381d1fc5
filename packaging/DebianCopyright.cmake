# SPDX-License-Identifier: MIT
# debian_copyright(LICENSE_FILE OUTPUT): writes Debian's machine-readable
# copyright file for the whole source tree from the project's licence file,
# so that the licence text lives in one place only.
function(debian_copyright license_file output)
  file(READ ${license_file} license)
  if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)")
    message(FATAL_ERROR "${license_file} has no \"Copyright (c)\" line")
  endif()
  set(holders ${CMAKE_MATCH_1})
  string(FIND "${license}" "Permission is hereby granted" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${license_file} is not the MIT licence text")
  endif()
  string(SUBSTRING "${license}" ${start} -1 terms)
  string(STRIP "${terms}" terms)
  # The format's continuation lines: one space in front, "." for an empty line.
  string(REPLACE "\n\n" "\n.\n" terms "${terms}")
  string(REPLACE "\n" "\n " terms "${terms}")
  file(WRITE ${output}
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Vellmor

Files: *
Copyright: ${holders}
License: MIT

License: MIT
 ${terms}
")
endfunction()
