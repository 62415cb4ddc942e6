# Writes the assembled drive code as a header of const byte arrays, with the
# labels the PC needs (where each part goes, where it starts).
file(READ ${START} start_hex HEX)
file(READ ${MAIN} main_hex HEX)
file(STRINGS ${LABELS} labels)

function(c_bytes hex var)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
                       bytes "${bytes}")
  set(${var} "${bytes}" PARENT_SCOPE)
endfunction()
c_bytes("${start_hex}" start_bytes)
c_bytes("${main_hex}" main_bytes)

function(label name var)
  foreach(line IN LISTS labels)
    if(line MATCHES "^al 00([0-9A-F]+) \\.${name}$")
      set(${var} "0x${CMAKE_MATCH_1}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "label ${name} missing from the drive code")
endfunction()
label(start start_address)
label(resident main_address)

file(WRITE ${OUT} "// Generated from drivecode/fastread.s at build time: do not edit.
#pragma once

#include <stdint.h>

// The start-up part, run first with M-E at its address.
const uint16_t FASTREAD_START_ADDRESS = ${start_address};
const uint8_t fastread_start_code[] = {
    ${start_bytes}
};
// The resident part, from its first byte.
const uint16_t FASTREAD_MAIN_ADDRESS = ${main_address};
const uint8_t fastread_main_code[] = {
    ${main_bytes}
};
")
