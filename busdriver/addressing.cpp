// Addressing commands under ATN: LISTEN, TALK, secondary addresses, the
// turnaround that makes the drive talker, UNLISTEN, UNTALK, and the held-back
// output byte that lets the last byte of a transmission carry EOI.
#include "busdriver/bus.h"
#include "busdriver/driver_state.h"
#include "busdriver/lines.h"

uint8_t out_byte;
uint8_t out_pending;

const uint8_t LISTEN = 0x20;
const uint8_t TALK = 0x40;
const uint8_t UNLISTEN = 0x3F;
const uint8_t UNTALK = 0x5F;

void bus_send_atn(uint8_t command) {
    if (out_pending) {
        // The held byte is the last of its transmission: it goes to the
        // current listener with EOI, and is dropped even if that fails.
        send_eoi = 1;
        bus_send_byte(out_byte);
        out_pending = 0;
        send_eoi = 0;
    }
    if (bus_failed(status_code)) return;
    // CLK goes low before ATN: a drive answers ATN through an interrupt,
    // within tens of microseconds, and then reads a released CLK as "ready
    // to send", so an interrupt of the PC between the two writes must not
    // leave ATN pulled and CLK still free.
    bus_data(1);
    bus_clock(0);
    bus_atn(0);
    bus_send_byte(command);
    delay_short(50);
}

void bus_listen(uint8_t device) {
    status_code = BUS_OK;
    if (!port_usable()) return;
    bus_send_atn(uint8_t(LISTEN | device));
}

void bus_talk(uint8_t device) {
    status_code = BUS_OK;
    if (!port_usable()) return;
    bus_send_atn(uint8_t(TALK | device));
}

void bus_listen_secondary(uint8_t secondary) {
    status_code = BUS_OK;
    if (!port_usable()) return;
    bus_data(1);
    delay_short(10);
    bus_clock(0);
    bus_send_byte(secondary);
    delay_short(50);
    bus_atn(1);  // also after a failed send; its status stays for the caller
}

void bus_talk_secondary(uint8_t secondary) {
    status_code = BUS_OK;
    if (!port_usable()) return;
    wait_tick_window(50);
    bus_data(1);
    delay_short(20);
    bus_clock(0);
    bus_send_byte(secondary);
    if (bus_failed(status_code)) return;

    // Turnaround: the PC becomes listener (DATA held: not ready yet), lets go
    // of ATN and CLK, and the drive takes CLK as talker.
    bus_data(0);
    delay_short(80);
    bus_atn(1);
    delay_short(30);
    bus_clock(1);
    if (!counted_wait(clk_mask, true)) {
        status_code = BUS_WRITE_TIMEOUT;
        bus_release();
    }
}

void bus_unlisten() {
    status_code = BUS_OK;
    if (!port_usable()) return;
    bus_send_atn(UNLISTEN);
    bus_release();
}

void bus_untalk() {
    status_code = BUS_OK;
    if (!port_usable()) return;
    bus_clock(0);
    bus_atn(0);
    bus_send_atn(UNTALK);
    bus_release();
}

void bus_put(uint8_t value) {
    if (!port_usable()) return;
    if (out_pending) {
        bus_send_byte(out_byte);  // without EOI: another byte follows
    } else {
        out_pending = 1;
    }
    out_byte = value;
}

void bus_abort() {
    const status_guard keep;
    bus_unlisten();
    bus_untalk();
}
