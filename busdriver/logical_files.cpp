// Logical files 1 to 15: each stands for a device and a secondary address.
// Opening sends the name (or a drive command) on the OPEN secondary byte,
// closing sends the CLOSE byte; data moves on the DATA byte.
#include "busdriver/bus.h"
#include "busdriver/driver_state.h"

file_slot file_table[FILE_TABLE_SIZE];
uint8_t open_files;

const uint8_t SECONDARY_DATA = 0x60;
const uint8_t SECONDARY_CLOSE = 0xE0;
const uint8_t SECONDARY_OPEN = 0xF0;

void bus_open_channel(uint8_t device, uint8_t* secondary, const char* name) {
    status_code = BUS_OK;
    if (!port_usable()) return;
    if (*secondary > 0x7F) {
        status_code = BUS_BAD_SECONDARY;
        return;
    }
    if (name[0] == 0) return;  // no OPEN: the table entry alone is wanted

    bus_listen(device);
    if (bus_failed(status_code)) {
        if (status_code == BUS_WRITE_TIMEOUT) status_code = BUS_OPEN_REFUSED;
        bus_abort();
        return;
    }
    *secondary = uint8_t(*secondary | SECONDARY_OPEN);
    bus_listen_secondary(*secondary);
    if (bus_failed(status_code)) {
        bus_abort();
        return;
    }
    for (const char* p = name; *p; p++) {
        bus_put(uint8_t(*p));
        if (bus_failed(status_code)) {
            // The name is cut short: the byte held now must not go out with
            // EOI in the abort's UNLISTEN, or the drive would take the part
            // sent for the whole name (or command), and a failed flush would
            // cost the UNLISTEN itself.
            out_pending = 0;
            bus_abort();
            return;
        }
    }
    bus_unlisten();  // the held-back last byte goes out with EOI
    delay_long(16);
}

void file_lookup(uint8_t file_number, uint8_t* device, uint8_t* secondary) {
    status_code = BUS_OK;
    if (file_number >= FILE_TABLE_SIZE || file_table[file_number].file_number == 0) {
        status_code = BUS_FILE_NOT_OPEN;
        *device = 0;
        *secondary = 0;
        return;
    }
    *device = file_table[file_number].device;
    *secondary = file_table[file_number].secondary;
}

void file_open(uint8_t file_number, uint8_t device, uint8_t* secondary, const char* name) {
    if (!port_usable()) return;  // without a port not even an empty name opens
    // Numbers above 15 have no slot: refused like 0, before anything is sent.
    if (file_number == 0 || file_number >= FILE_TABLE_SIZE) {
        status_code = BUS_BAD_FILE_NUMBER;
        return;
    }
    uint8_t open_device, open_secondary;
    file_lookup(file_number, &open_device, &open_secondary);
    if (status_code == BUS_OK) {
        status_code = BUS_FILE_OPEN;
        return;
    }
    status_code = BUS_OK;
    if (open_files >= MAX_OPEN_FILES) {
        status_code = BUS_TOO_MANY_FILES;
        return;
    }
    *secondary = uint8_t(*secondary | SECONDARY_DATA);
    const uint8_t data_byte = *secondary;
    bus_open_channel(device, secondary, name);
    if (bus_failed(status_code)) return;  // a failed OPEN never leaves an entry

    open_files++;
    file_table[file_number].file_number = file_number;
    file_table[file_number].secondary = data_byte;
    file_table[file_number].device = device;
}

void file_close(uint8_t file_number) {
    if (!port_usable()) return;
    uint8_t device, secondary;
    file_lookup(file_number, &device, &secondary);
    if (status_code == BUS_FILE_NOT_OPEN) {
        status_code = BUS_OK;
        return;
    }
    status_code = BUS_OK;
    bus_listen(device);
    if (!bus_failed(status_code)) {
        bus_listen_secondary(uint8_t((secondary & 0xEF) | SECONDARY_CLOSE));
    }
    if (!bus_failed(status_code)) bus_unlisten();
    // The slot is freed whatever the bus did.
    open_files--;
    file_table[file_number].file_number = 0;
}

// TALK and the DATA byte for an open file; false (status kept) at the first
// failed step.
static bool start_talk(uint8_t file_number) {
    if (!port_usable()) return false;
    uint8_t device, secondary;
    file_lookup(file_number, &device, &secondary);
    if (bus_failed(status_code)) return false;
    bus_talk(device);
    if (bus_failed(status_code)) return false;
    bus_talk_secondary(secondary);
    return !bus_failed(status_code);
}

uint8_t file_get(uint8_t file_number) {
    if (!start_talk(file_number)) return 0;
    uint8_t value = bus_receive_byte();
    delay_short(100);
    const status_guard keep;
    bus_untalk();
    return value;
}

uint16_t file_read(uint8_t file_number, uint8_t* buffer, uint16_t count) {
    if (!start_talk(file_number)) return 0;
    uint16_t stored = 0;
    while (stored < count) {
        buffer[stored++] = bus_receive_byte();
        if (status_code != BUS_OK) break;
    }
    return stored;  // the drive is left talking: ending it is the caller's business
}

void file_write(uint8_t file_number, const uint8_t* data, uint16_t count) {
    if (!port_usable()) return;
    uint8_t device, secondary;
    file_lookup(file_number, &device, &secondary);
    if (bus_failed(status_code)) return;
    bus_listen(device);
    if (bus_failed(status_code)) return;
    bus_listen_secondary(secondary);
    if (bus_failed(status_code)) return;
    for (uint16_t i = 0; i < count; i++) {
        bus_put(data[i]);
        if (bus_failed(status_code)) break;
    }
    delay_short(100);
    const status_guard keep;
    bus_unlisten();  // the held-back last byte goes out with EOI
}
