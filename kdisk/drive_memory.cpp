// "M-R" lo hi count on the command channel: the next read of the channel
// gives the bytes, then a CR that carries EOI. The address may hold a zero
// byte, so the command goes as data to channel 15, not as an OPEN's name.
#include "kdisk/drive_memory.h"

#include "busdriver/bus.h"

static const uint8_t MEMORY_FILE = 15;

bool read_drive_memory(uint8_t device, uint16_t address, uint8_t count, uint8_t* bytes) {
    if (count == 0 || count > 32) return false;
    uint8_t secondary = 15;
    file_open(MEMORY_FILE, device, &secondary, "");
    if (bus_failed(bus_status())) return false;
    const uint8_t command[] = {'M', '-', 'R', uint8_t(address), uint8_t(address >> 8), count};
    file_write(MEMORY_FILE, command, sizeof command);
    uint16_t received = 0;
    if (!bus_failed(bus_status())) {
        // The answer and its CR; a drive that sends more is cut off there.
        uint8_t answer[33];
        received = file_read(MEMORY_FILE, answer, uint16_t(count + 1));
        for (uint16_t i = 0; i < received && i < count; i++) bytes[i] = answer[i];
        status_guard keep;
        bus_untalk();
    }
    {
        status_guard keep;
        file_close(MEMORY_FILE);
    }
    return !bus_failed(bus_status()) && received >= count;
}
