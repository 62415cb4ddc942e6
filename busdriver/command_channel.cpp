// The drive's command channel, secondary address 15, borrowed as logical
// file 10 for the length of each call.
#include "busdriver/bus.h"
#include "busdriver/driver_state.h"

const uint8_t COMMAND_FILE = 10;
const uint8_t COMMAND_CHANNEL_DATA = 0x6F;  // secondary 15 with the DATA bits set

// A status message is one short line; a drive that sends this many bytes
// without EOI is not sending one, and is stopped as after a time-out.
const uint16_t MAX_STATUS_BYTES = 1024;

void read_drive_status(uint8_t device, char* text, uint16_t size) {
    if (size) text[0] = 0;  // a buffer of no bytes is never written
    if (!port_usable()) return;
    uint8_t secondary = COMMAND_CHANNEL_DATA;
    file_open(COMMAND_FILE, device, &secondary, "");
    if (bus_failed(status_code)) return;

    bus_talk(device);
    if (!bus_failed(status_code)) bus_talk_secondary(COMMAND_CHANNEL_DATA);
    if (bus_failed(status_code)) {
        const status_guard keep;
        file_close(COMMAND_FILE);
        return;
    }

    // Read to the end of the message, so the drive is left in order, but
    // keep only what fits. The byte with EOI is the message's CR and is not
    // stored; any other byte marked as the last means the message was cut.
    uint16_t stored = 0;
    uint16_t received = 0;
    for (;;) {
        uint8_t byte = bus_receive_byte();
        if (status_code == BUS_EOI && byte != '\r') status_code = BUS_ENDED_EARLY;
        if (status_code != BUS_OK && status_code != BUS_ENDED_EARLY) break;
        if (byte < 0x7A && stored + 1 < size) text[stored++] = char(byte);
        if (status_code != BUS_OK) break;
        if (++received >= MAX_STATUS_BYTES) {
            status_code = BUS_READ_TIMEOUT;
            break;
        }
    }
    if (size) text[stored] = 0;
    delay_short(100);
    const status_guard keep;
    bus_untalk();
    file_close(COMMAND_FILE);
}

void send_drive_command(uint8_t device, const char* command) {
    if (!port_usable()) return;
    uint8_t secondary = COMMAND_CHANNEL_DATA;
    file_open(COMMAND_FILE, device, &secondary, command);
    if (bus_failed(status_code)) return;  // file 10 was not opened: no CLOSE
    // A reset of the drive (UI, U.) takes it a while: about 5 s.
    if (command[0] == 'U' && (command[1] == 'I' || command[1] == '.')) {
        for (int i = 0; i < 118; i++) delay_long(198);
    }
    file_close(COMMAND_FILE);
}
