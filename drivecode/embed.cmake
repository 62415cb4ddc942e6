# Writes the assembled drive code as a header of const byte arrays, with the
# labels the PC needs (where each part goes, where it starts).
file(READ ${START} start_hex HEX)
file(READ ${MAIN} main_hex HEX)
file(READ ${RAW} raw_hex HEX)
file(READ ${LOW} low_hex HEX)
file(READ ${LOADER} loader_hex HEX)
file(READ ${WRITE} write_hex HEX)
file(READ ${WLOW} wlow_hex HEX)
file(STRINGS ${LABELS} labels)

function(c_bytes hex var)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
                       bytes "${bytes}")
  set(${var} "${bytes}" PARENT_SCOPE)
endfunction()
c_bytes("${start_hex}" start_bytes)
c_bytes("${main_hex}" main_bytes)
c_bytes("${raw_hex}" raw_bytes)
c_bytes("${low_hex}" low_bytes)
c_bytes("${loader_hex}" loader_bytes)
c_bytes("${write_hex}" write_bytes)
c_bytes("${wlow_hex}" wlow_bytes)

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
label(raw raw_address)
label(raw_read low_address)
label(loader loader_address)
label(write_ops write_address)
label(write wlow_address)

file(WRITE ${OUT} "// Generated from drivecode/fastread.s at build time: do not edit.
#pragma once

#include <stdint.h>

// The loader, the upload's first stage: put in place with M-W, read back
// with M-R, run with M-E; it takes the other parts over the bus.
const uint16_t FASTREAD_LOADER_ADDRESS = ${loader_address};
const uint8_t fastread_loader_code[] = {
    ${loader_bytes}
};
// The start-up part, where the loader jumps once every part came whole.
const uint16_t FASTREAD_START_ADDRESS = ${start_address};
const uint8_t fastread_start_code[] = {
    ${start_bytes}
};
// The resident part, from its first byte.
const uint16_t FASTREAD_MAIN_ADDRESS = ${main_address};
const uint8_t fastread_main_code[] = {
    ${main_bytes}
};
// The raw read, uploaded only when it is used: its part, and its byte
// loops in page 1.
const uint16_t FASTREAD_RAW_ADDRESS = ${raw_address};
const uint8_t fastread_raw_code[] = {
    ${raw_bytes}
};
const uint16_t FASTREAD_LOW_ADDRESS = ${low_address};
const uint8_t fastread_low_code[] = {
    ${low_bytes}
};
// The write part, uploaded in the raw read's place when writing: its part
// and its second piece in page 1.
const uint16_t FASTREAD_WRITE_ADDRESS = ${write_address};
const uint8_t fastread_write_code[] = {
    ${write_bytes}
};
const uint16_t FASTREAD_WLOW_ADDRESS = ${wlow_address};
const uint8_t fastread_wlow_code[] = {
    ${wlow_bytes}
};
")
