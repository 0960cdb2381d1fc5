# SPDX-License-Identifier: MIT
# The holders of an MIT licence file, its terms in TERMS_VAR.
function(mit_notice license_file holders_var terms_var)
  file(READ ${license_file} license)
  if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)")
    message(FATAL_ERROR "${license_file} has no \"Copyright (c)\" line")
  endif()
  set(${holders_var} ${CMAKE_MATCH_1} PARENT_SCOPE)
  string(FIND "${license}" "Permission is hereby granted" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${license_file} is not the MIT licence text")
  endif()
  string(SUBSTRING "${license}" ${start} -1 terms)
  set(${terms_var} "${terms}" PARENT_SCOPE)
endfunction()

# debian_copyright(LICENSE_FILE OUTPUT [PATTERN MIT_LICENSE_FILE]...): writes
# Debian's machine-readable copyright file for the whole source tree from the
# project's licence file, so that the licence text lives in one place only;
# each PATTERN of files that others hold under MIT gets its own paragraph.
function(debian_copyright license_file output)
  mit_notice(${license_file} holders terms)
  set(others "")
  while(ARGN)
    list(POP_FRONT ARGN pattern other_license)
    mit_notice(${other_license} other_holders other_terms)
    # Under the one License paragraph only when the terms are word for word
    # the same.
    string(REGEX REPLACE "[ \n]+" " " ours "${terms}")
    string(REGEX REPLACE "[ \n]+" " " theirs "${other_terms}")
    string(STRIP "${ours}" ours)
    string(STRIP "${theirs}" theirs)
    if(NOT ours STREQUAL theirs)
      message(FATAL_ERROR "${other_license}: other terms than ${license_file}")
    endif()
    string(APPEND others "Files: ${pattern}\nCopyright: ${other_holders}\nLicense: MIT\n\n")
  endwhile()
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

${others}License: MIT
 ${terms}
")
endfunction()
