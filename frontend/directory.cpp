// Reading the directory: OPEN "$" on channel 0, TALK on that same OPEN byte,
// the listing, then UNTALK and CLOSE.
#include "frontend/directory.h"

#include "busdriver/bus.h"

dir_entry dir_table[DIR_TABLE_SIZE];
char dir_header[50];
int16_t dir_count;
bool dir_cut;

void read_directory(uint8_t device) {
    bus_set_status(BUS_OK);
    uint8_t secondary = 0;
    bus_open_channel(device, &secondary, "$");
    if (bus_failed(bus_status())) return;
    bus_talk(device);
    if (bus_failed(bus_status())) return;  // no UNTALK, no CLOSE: nobody is listening
    bus_talk_secondary(secondary);         // 0xF0, the OPEN byte the channel was opened with

    if (!bus_failed(bus_status())) {
        bus_receive_byte();  // load address, low and high: not needed
        // A byte with EOI ends the read here as much as a failure does.
        if (bus_status() == BUS_OK) bus_receive_byte();
        if (bus_status() == BUS_OK) parse_listing();
    }
    fail_listing_ended_early();  // (the parse did so itself; this is for the load address)

    const status_guard keep;
    bus_untalk();
    bus_listen(device);
    bus_listen_secondary(uint8_t((secondary & 0xEF) | 0xE0));
    bus_unlisten();
}
