// The driver's global state, shared by its layers (and read by tests).
// All of it is zero when the program starts.
#pragma once

#include <stdint.h>

#include "busdriver/bus.h"

extern uint16_t control_port;   // parallel port base + 2
extern uint8_t control_shadow;  // the value last written to control_port
extern uint16_t atn_mask;       // control-register bit of each line, by cable
extern uint16_t clk_mask;
extern uint16_t data_mask;
extern uint32_t timeout_count;  // calibrated limit of the paced and counted waits
extern bus_code status_code;
// Calibrated time-outs a sent byte waits for its listener: 1, or more while
// bus_wait_for_jobs is on.
extern uint8_t job_wait_rounds;
extern bool waits_stoppable;  // bus_stop_waits_when_asked

// What bus_init found. Until it has found and tested a port no bus
// operation touches control_port: without a tested port it may be any I/O
// address (port 2 would be a DMA register). After a failed bus_init nothing
// touches any port at all: the timer and port 0x61 are in the state the
// program found them (channel 2's gate may already be high, so a gate pulse
// would start nothing and a delay would never end).
const uint8_t PORT_UNTESTED = 0;  // before bus_init: only the timing base works
const uint8_t PORT_READY = 1;
const uint8_t PORT_ABSENT = 2;  // bus_init failed
extern uint8_t port_state;

// True if the port is ready; otherwise the status becomes BUS_NO_DEVICE.
// Every bus operation starts with it.
bool port_usable();

// 1 while a wait for the drive to begin an exchange may outlast its longest
// job: once a byte has gone through, until such a wait runs out (lines.h,
// paced_wait). bus_init clears it: a drive that never answered (a line
// held from the start, no drive) is not waited for as for a busy one.
extern uint8_t drive_may_be_busy;

// The byte held back by bus_put, so the last one can go out with EOI.
extern uint8_t out_byte;
extern uint8_t out_pending;
extern uint8_t send_eoi;

extern file_slot file_table[FILE_TABLE_SIZE];
extern uint8_t open_files;

// Internal to the addressing layer: flush the held byte, then one byte under ATN.
void bus_send_atn(uint8_t command);
