// The drive code's upload over the command channel. See upload.h.
#include "kdisk/fast/upload.h"

#include <string.h>

#include "busdriver/bus.h"
#include "drivecode/fastread_code.h"
#include "kdisk/fast/fast_read.h"
#include "kdisk/fast/fast_transfer.h"
#include "kdisk/fast/loader_link.h"
#include "platform/platform.h"

// Logical file for the command channel while uploading (the bus driver's own
// status and command helpers borrow file 10).
static const uint8_t UPLOAD_FILE = 11;
static const uint8_t COMMAND_SECONDARY = 0x6F;

static bool bus_ok() {
    return !bus_failed(bus_status());
}

// M-R answers the bytes and a CR marked as the last.
static bool read_back(uint8_t device, uint16_t address, uint8_t count, uint8_t* out) {
    const uint8_t command[6] = {'M', '-', 'R', uint8_t(address), uint8_t(address >> 8), count};
    file_write(UPLOAD_FILE, command, sizeof command);
    if (!bus_ok()) return false;
    bus_talk(device);
    if (bus_ok()) bus_talk_secondary(COMMAND_SECONDARY);
    uint8_t got = 0;
    bool ended = false;
    while (bus_ok() && !ended) {
        const uint8_t byte = bus_receive_byte();
        if (bus_failed(bus_status())) break;
        ended = bus_status() == BUS_EOI;
        if (platform_stop_requested()) break;  // short: not taken
        if (got < count) {
            out[got++] = byte;
        } else if (!ended || byte != '\r') {
            bus_set_status(BUS_ENDED_EARLY);  // longer than asked: not our answer
            break;
        }
    }
    const bus_code kept = bus_status();
    bus_untalk();
    if (bus_failed(kept)) {
        bus_set_status(kept);
        return false;
    }
    bus_set_status(BUS_OK);
    if (got < count) bus_set_status(BUS_ENDED_EARLY);  // the CR came early
    return got == count;
}

static int16_t write_checked(uint8_t device, uint16_t address, const uint8_t* bytes,
                             uint8_t count) {
    uint8_t command[6 + FU_PIECE] = {'M', '-', 'W', uint8_t(address), uint8_t(address >> 8), count};
    memcpy(command + 6, bytes, count);
    file_write(UPLOAD_FILE, command, uint16_t(6 + count));
    if (!bus_ok()) return FU_BUS_FAILED;
    // A stop asked for ends the upload between its commands.
    if (platform_stop_requested()) return FU_BUS_FAILED;
    uint8_t back[FU_PIECE];
    if (!read_back(device, address, count, back)) return FU_BUS_FAILED;
    return memcmp(back, bytes, count) == 0 ? FU_OK : FU_MISMATCH;
}

static int16_t write_part(uint8_t device, uint16_t address, const uint8_t* bytes, uint16_t size) {
    for (uint16_t at = 0; at < size; at = uint16_t(at + FU_PIECE)) {
        const uint16_t left = uint16_t(size - at);
        const uint8_t count = uint8_t(left < FU_PIECE ? left : FU_PIECE);
        if (platform_stop_requested()) return FU_BUS_FAILED;
        const int16_t r = write_checked(device, uint16_t(address + at), bytes + at, count);
        if (r != FU_OK) return r;
    }
    return FU_OK;
}

static int16_t with_command_file(uint8_t device, int16_t (*body)(uint8_t)) {
    uint8_t secondary = COMMAND_SECONDARY;
    file_open(UPLOAD_FILE, device, &secondary, "");
    if (!bus_ok()) return FU_BUS_FAILED;
    const int16_t r = body(device);
    const bus_code kept = bus_status();
    file_close(UPLOAD_FILE);
    if (bus_failed(kept)) bus_set_status(kept);
    if (r == FU_OK && !bus_ok()) return FU_BUS_FAILED;
    return r;
}

uint8_t fu_disk_id[2];

static int16_t upload_loader(uint8_t device) {
    if (fr_raw_read && !read_back(device, 0x12, 2, fu_disk_id)) return FU_BUS_FAILED;
    return write_part(device, FASTREAD_LOADER_ADDRESS, fastread_loader_code,
                      uint16_t(sizeof fastread_loader_code));
}

// The parts the loader takes, each an address and its bytes, and when it
// is wanted. A part is one line here.
const uint8_t PART_ALWAYS = 0;
const uint8_t PART_RAW_READ = 1;  // fr_raw_read on, not writing
const uint8_t PART_WRITE = 2;     // fu_write_part on: in the raw read's place
struct load_part {
    uint16_t address;
    const uint8_t* bytes;
    uint16_t size;
    uint8_t when;
};
#define PART(address, code, when) \
    { address, code, uint16_t(sizeof code), when }
static const load_part parts[] = {
    PART(FASTREAD_MAIN_ADDRESS, fastread_main_code, PART_ALWAYS),
    PART(FASTREAD_RAW_ADDRESS, fastread_raw_code, PART_RAW_READ),
    PART(FASTREAD_LOW_ADDRESS, fastread_low_code, PART_RAW_READ),
    PART(FASTREAD_WRITE_ADDRESS, fastread_write_code, PART_WRITE),
    PART(FASTREAD_WLOW_ADDRESS, fastread_wlow_code, PART_WRITE),
    PART(FASTREAD_START_ADDRESS, fastread_start_code, PART_ALWAYS),
};
#undef PART

static bool wanted(uint8_t when) {
    if (when == PART_WRITE) return fu_write_part;
    return when == PART_ALWAYS || (when == PART_RAW_READ && fr_raw_read && !fu_write_part);
}

// Every wanted part in blocks, then the jump to the start-up.
static int16_t load_parts() {
    for (uint8_t p = 0; p < sizeof parts / sizeof parts[0]; p++) {
        if (!wanted(parts[p].when)) continue;
        for (uint16_t at = 0; at < parts[p].size; at = uint16_t(at + LL_BLOCK)) {
            const uint16_t left = uint16_t(parts[p].size - at);
            const uint8_t count = uint8_t(left < LL_BLOCK ? left : LL_BLOCK);
            if (ll_block(uint16_t(parts[p].address + at), parts[p].bytes + at, count) != LL_OK)
                return LL_STOPPED;
        }
    }
    return ll_go(FASTREAD_START_ADDRESS);
}

bool fu_write_part = false;

static uint16_t one_piece_address;
static const uint8_t* one_piece_bytes;
static uint8_t one_piece_count;

static int16_t one_piece(uint8_t device) {
    return write_checked(device, one_piece_address, one_piece_bytes, one_piece_count);
}

int16_t fast_upload(uint8_t device) {
    return with_command_file(device, upload_loader);
}

int16_t fu_write_checked(uint8_t device, uint16_t address, const uint8_t* bytes, uint8_t count) {
    if (count == 0 || count > FU_PIECE) return FU_MISMATCH;
    one_piece_address = address;
    one_piece_bytes = bytes;
    one_piece_count = count;
    return with_command_file(device, one_piece);
}

int16_t fu_execute_loader(uint8_t device) {
    bus_listen(device);
    if (bus_ok()) bus_listen_secondary(COMMAND_SECONDARY);
    if (!bus_ok()) return FU_BUS_FAILED;
    const uint8_t command[5] = {'M', '-', 'E', uint8_t(FASTREAD_LOADER_ADDRESS),
                                uint8_t(FASTREAD_LOADER_ADDRESS >> 8)};
    for (uint8_t i = 0; i < sizeof command && bus_ok(); i++) bus_put(command[i]);
    const bus_code kept = bus_status();
    bus_unlisten();  // the last byte goes with EOI; the DOS runs the command after it
    if (bus_failed(kept)) bus_set_status(kept);
    return bus_ok() ? FU_OK : FU_BUS_FAILED;
}

int16_t fu_load() {
    ft_begin();
    int16_t r = ll_wait_ready();
    if (r == LL_OK) {
        ll_begin();
        r = load_parts();
        // A load the loader refused shows no "ready": it has gone back to
        // the DOS (or goes after its silence limit, having lost step).
        if (r == LL_OK) r = ll_wait_ready();
    }
    ft_end();
    if (r == LL_STOPPED) return FU_STOPPED;
    return r == LL_OK ? FU_OK : FU_LOAD_FAILED;
}

int16_t fast_start(uint8_t device) {
    const int16_t executed = fu_execute_loader(device);
    return executed == FU_OK ? fu_load() : executed;
}
