/*
 * Writes and reads back single sectors through a buffer in the drive, over two files that stay
 * open from begin to end: 15 carries the commands and the drive's messages, 5 the 256 data bytes.
 * A write fills the buffer and then has the drive store it; a read has the drive fill the buffer
 * and then fetches it. Both end by asking for the drive's message, since a disk error shows there
 * and not in the bus status.
 */
#include "busdriver/bus.h"
#include "frontend/block_chain.h"
#include "frontend/disk_read.h"
#include "kdisk/channel_message.h"
#include "kdisk/sector_sink.h"
#include "kdisk/text.h"

namespace {

const uint8_t COMMAND_FILE = 15;
const uint8_t BUFFER_FILE = 5;

bool send_command_text(const char* text) {
    uint16_t length = 0;
    while (text[length]) length++;
    file_write(COMMAND_FILE, (const uint8_t*)text, length);
    return !bus_failed(bus_status());
}

// "U2 5 0 T S" or "U1 5 0 T S".
void block_command(char which, int16_t track, int16_t sector, char (&text)[16]) {
    block_read_command(track, sector, text);
    text[1] = which;
}

// False has two meanings that the code tells apart: -1 when no answer came, 20 or more when the
// drive reported an error, as with 26.
bool answered_without_error(uint8_t device, drive_message* message) {
    if (!read_message_on_channel(device, message)) {
        message->code = -1;
        return false;
    }
    return message->code >= 0 && message->code < 20;
}

bool standard_begin(uint8_t device) {
    uint8_t secondary = COMMAND_FILE;
    file_open(COMMAND_FILE, device, &secondary, "");
    if (bus_failed(bus_status())) return false;
    secondary = BUFFER_FILE;
    file_open(BUFFER_FILE, device, &secondary, "#");
    return !bus_failed(bus_status());
}

bool standard_write(uint8_t device, int16_t track, int16_t sector, const uint8_t* data,
                    drive_message* message) {
    // Set first, so that a return before the answer reads as a bus failure and not as an old
    // message.
    message->code = -1;
    message->text[0] = 0;
    // The buffer's pointer to 0, so its 256 bytes land at 0-255.
    if (!send_command_text("B-P 5 0")) return false;
    file_write(BUFFER_FILE, data, 256);
    if (bus_failed(bus_status())) return false;
    char text[16];
    block_command('2', track, sector, text);
    if (!send_command_text(text)) return false;
    return answered_without_error(device, message);
}

bool standard_read(uint8_t device, int16_t track, int16_t sector, uint8_t* data,
                   drive_message* message) {
    message->code = -1;
    message->text[0] = 0;
    char text[16];
    block_command('1', track, sector, text);
    if (!send_command_text(text)) return false;
    block_node node;
    read_buffer(BUFFER_FILE, &node);
    if (bus_failed(bus_status())) return false;
    // Copied before the message is asked for, so `data` changes even when the drive then reports
    // an error.
    for (int i = 0; i < 256; i++) data[i] = node.data[i];
    return answered_without_error(device, message);
}

void standard_end(uint8_t) {
    const status_guard keep;
    file_close(BUFFER_FILE);
    // Cleared so that the second close does not start from a failure of the first.
    bus_set_status(BUS_OK);
    file_close(COMMAND_FILE);
}

}  // namespace

// The DOS's block commands take tracks 1 to 35 only.
const sector_sink standard_sector_sink = {"the drive's block commands",
                                          35,
                                          {1, 1, 1, 1},
                                          standard_begin,
                                          standard_write,
                                          standard_read,
                                          standard_end};
