/*
 * Reads the drive's message by addressing its command channel directly, sends commands through
 * logical file 15, and frees slots of the driver's file table. Results stay in the driver's bus
 * status, which status_guard holds across the closing UNTALK or CLOSE.
 */
#include "kdisk/channel_message.h"

#include "busdriver/bus.h"
#include "busdriver/driver_state.h"

static const uint8_t COMMAND_CHANNEL_DATA = 0x6F;
static const uint8_t COMMAND_FILE = 15;

bool read_message_on_channel(uint8_t device, drive_message* message) {
    message->text[0] = 0;
    message->code = -1;
    bus_talk(device);
    if (!bus_failed(bus_status())) bus_talk_secondary(COMMAND_CHANNEL_DATA);
    if (bus_failed(bus_status())) return false;
    uint16_t stored = 0;
    for (uint16_t received = 0; received < 128; received++) {
        const uint8_t byte = bus_receive_byte();
        if (bus_failed(bus_status())) break;
        // A last byte other than CR means a message cut short; the changed status ends the loop
        // and makes the result false.
        if (bus_status() == BUS_EOI && byte != '\r') bus_set_status(BUS_ENDED_EARLY);
        // A full buffer stops only the storing: bytes are still taken until the end, and one place
        // stays for the zero.
        if (byte >= 0x20 && byte < 0x7A && uint16_t(stored + 1) < uint16_t(sizeof message->text))
            message->text[stored++] = char(byte);
        if (bus_status() != BUS_OK) break;
    }
    message->text[stored] = 0;
    const bus_code ended = bus_status();
    {
        const status_guard keep;
        bus_untalk();
    }
    if (ended != BUS_EOI) {
        if (!bus_failed(ended)) bus_set_status(BUS_READ_TIMEOUT);  // no end in 128 bytes
        return false;
    }
    const char* t = message->text;
    if (t[0] >= '0' && t[0] <= '9' && t[1] >= '0' && t[1] <= '9')
        message->code = int16_t((t[0] - '0') * 10 + (t[1] - '0'));
    bus_set_status(BUS_OK);
    return true;
}

void forget_logical_file(uint8_t file_number) {
    // An empty slot has number 0, so a second call does not lower open_files again.
    if (file_number >= FILE_TABLE_SIZE || file_table[file_number].file_number == 0) return;
    file_table[file_number].file_number = 0;
    open_files--;
}

void send_command_as_data(uint8_t device, const char* text) {
    uint8_t secondary = 15;
    file_open(COMMAND_FILE, device, &secondary, "");
    uint16_t length = 0;
    while (text[length]) length++;
    if (!bus_failed(bus_status())) file_write(COMMAND_FILE, (const uint8_t*)text, length);
}

void close_command_file() {
    const status_guard keep;
    file_close(COMMAND_FILE);
}
