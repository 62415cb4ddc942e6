// The bus driver: the drive's serial bus over the parallel port, as plain
// operations over global state. Every operation reports through one status
// code; a failure has a non-zero low nibble, BUS_EOI marks the last byte.
#pragma once

#include <stdint.h>

// A status code: one of the driver's below, or one of the front end's own
// (frontend/status_codes.h), which it sets through bus_set_status.
typedef int16_t bus_code;

// Status codes (status_code holds exactly one of these).
const bus_code BUS_OK = 0;
const bus_code BUS_OPEN_REFUSED = 1;  // the LISTEN of an open ran out of time
// DATA changed while a received bit was valid: a glitch on the line, and the
// byte is not to be trusted (the talker only changes DATA while CLK is held).
const bus_code BUS_DATA_NOISE = 2;
// A byte came marked as the last where a listing or a status message cannot
// end; a talker slower than the end-or-identify window looks like that.
const bus_code BUS_ENDED_EARLY = 3;
const bus_code BUS_BAD_SECONDARY = 4;
const bus_code BUS_NO_DEVICE = 5;  // nobody pulled DATA at the start of a byte
const bus_code BUS_BAD_FILE_NUMBER = 6;
const bus_code BUS_FILE_OPEN = 7;
const bus_code BUS_TOO_MANY_FILES = 8;
const bus_code BUS_WRITE_TIMEOUT = 10;
const bus_code BUS_READ_TIMEOUT = 11;
const bus_code BUS_FILE_NOT_OPEN = 12;
const bus_code BUS_EOI = 64;  // not a failure: the byte just received was the last

// Port set-up, status and timing base.
uint16_t bus_init(int16_t port, uint8_t cable);
bus_code bus_status();
// Whether a status is a failure: its low nibble is set (BUS_EOI is not one).
inline bool bus_failed(bus_code status) {
    return (status & 0x0F) != 0;
}
void bus_set_status(bus_code code);

// Keeps the status across a clean-up. The closing calls of a transfer
// (UNTALK, CLOSE, UNLISTEN, the keyboard back on) set statuses of their own,
// while the caller is to see the transfer's: from the guard's start the
// clean-up runs from BUS_OK, and at the end of its scope the status it found
// is back, on every path out of it.
struct status_guard {
    status_guard() : kept(bus_status()) { bus_set_status(BUS_OK); }
    ~status_guard() { bus_set_status(kept); }
    status_guard(const status_guard&) = delete;
    status_guard& operator=(const status_guard&) = delete;
    const bus_code kept;
};

uint32_t bus_timeout();
void bus_wiring(uint8_t* atn, uint8_t* clk, uint8_t* data, uint16_t* control);
void delay_long(uint8_t n);        // n * 256 timer ticks
void delay_short(uint8_t n);       // n timer ticks
void wait_tick_window(uint8_t n);  // until timer channel 0's high byte is >= n
void keyboard_enable(uint8_t on);

// Two settings for programs that ask for them; KESTREL keeps neither.
// (Without them the driver still waits out a busy drive that has answered
// before: a command under ATN, and a talker's ready for each byte, for
// 31 s; see busdriver/lines.h.)
// Waits for a drive busy with a disk job: with `on`, a byte sent waits for
// its listener's ready-for-data for as many calibrated time-outs as
// outlast the drive's longest job twice (a header search given up after
// 15.1 s), and a talker's ready keeps the calibrated bound.
void bus_wait_for_jobs(bool on);
// Waits that a stop cuts short: with `on`, a paced wait still waiting after
// its first paced pass gives up once platform_stop_requested() says so. A
// handshake of a drive that is not busy ends well before that pass: only a
// wait for a busy or silent drive is cut short.
void bus_stop_waits_when_asked(bool on);

// Lines (0 pulls, any other value releases) and byte transfer.
void bus_data(uint8_t level);
void bus_clock(uint8_t level);
void bus_atn(uint8_t level);
// Not a release of every line: releases ATN, then CLK, and pulls DATA, which
// the PC holds until its next transfer lets it go. Ends every failed
// transfer, UNLISTEN and UNTALK.
void bus_release();
void bus_send_byte(uint8_t value);
uint8_t bus_receive_byte();

// Addressing commands under ATN.
void bus_listen(uint8_t device);
void bus_talk(uint8_t device);
void bus_listen_secondary(uint8_t secondary);
void bus_talk_secondary(uint8_t secondary);
void bus_unlisten();
void bus_untalk();
void bus_put(uint8_t value);
void bus_abort();

// Logical files 1 to 15, each a device and a secondary address.
struct file_slot {
    uint8_t file_number;  // 0 = free
    uint8_t secondary;    // DATA byte: 0x60 | secondary address
    uint8_t device;
};
const uint8_t MAX_OPEN_FILES = 10;
const uint8_t FILE_TABLE_SIZE = 16;

void bus_open_channel(uint8_t device, uint8_t* secondary, const char* name);
void file_open(uint8_t file_number, uint8_t device, uint8_t* secondary, const char* name);
void file_close(uint8_t file_number);
void file_lookup(uint8_t file_number, uint8_t* device, uint8_t* secondary);
uint8_t file_get(uint8_t file_number);
uint16_t file_read(uint8_t file_number, uint8_t* buffer, uint16_t count);
void file_write(uint8_t file_number, const uint8_t* data, uint16_t count);

// The drive's command channel (secondary address 15), through logical file 10.
// The text keeps at most size - 1 bytes and a terminating zero.
void read_drive_status(uint8_t device, char* text, uint16_t size);
void send_drive_command(uint8_t device, const char* command);
