// One byte over the serial bus with the three-line handshake: the PC as
// talker (with end-or-identify when asked) and as listener.
#include "busdriver/bus.h"
#include "busdriver/driver_state.h"
#include "busdriver/lines.h"
#include "platform/platform.h"

uint8_t send_eoi;

static void send_failed(bus_code code) {
    status_code = code;
    bus_release();
}

void bus_send_byte(uint8_t value) {
    status_code = BUS_OK;
    if (!port_usable()) return;
    bus_data(1);
    delay_short(20);
    bus_clock(0);
    // Some listener must answer by pulling DATA within 2,560 ticks.
    if (!window_wait_timer(0x0A, 0xF0, data_mask, true)) return send_failed(BUS_NO_DEVICE);

    wait_tick_window(25);  // the rest of the byte runs clear of the timer interrupt
    bus_clock(1);          // ready to send
    if (send_eoi) {
        // Hold back until the listener is ready, then sees the missing bit
        // clock as EOI and acknowledges it by pulling DATA.
        if (!paced_wait(true, data_mask, false) || !paced_wait(false, data_mask, true)) {
            return send_failed(BUS_WRITE_TIMEOUT);
        }
    }
    // A drive busy with a disk job holds DATA (through its ATN acknowledge)
    // until the job is done: a command under ATN finds it wherever it is,
    // in a job too. A program that asks for it (bus_wait_for_jobs) has
    // every byte wait so, in rounds of the calibrated bound.
    const bool command = (control_shadow & atn_mask) != 0;
    const bool ready = job_wait_rounds > 1 ? paced_wait_rounds(job_wait_rounds, data_mask, false)
                                           : paced_wait(true, data_mask, false, command);
    if (!ready) return send_failed(BUS_WRITE_TIMEOUT);

    for (int bit = 0; bit < 8; bit++) {
        bus_clock(0);
        delay_short(110);
        bus_data(uint8_t(value & (1u << bit)));
        bus_clock(1);  // the bit is valid
        delay_short(50);
    }
    bus_clock(0);
    bus_data(1);  // from here DATA reads low only when the listener pulls it
    if (!window_wait_timer(0x05, 0xF0, data_mask, true)) return send_failed(BUS_WRITE_TIMEOUT);
    drive_may_be_busy = 1;  // the drive answered: it may take its time again
}

static uint8_t receive_failed() {
    status_code = BUS_READ_TIMEOUT;
    bus_release();
    return 0;
}

uint8_t bus_receive_byte() {
    uint8_t result = 0;
    status_code = BUS_OK;
    if (!port_usable()) return 0;
    // Talker ready; the drive may first have to read the next sector. (A
    // program that waits for jobs its own way, bus_wait_for_jobs, keeps
    // the calibrated bound here.)
    if (!paced_wait(true, clk_mask, false, job_wait_rounds == 1)) return receive_failed();
    delay_short(50);
    wait_tick_window(40);
    bus_data(1);  // ready for data

    // A talker that keeps CLK released through the window signals EOI.
    if (!window_wait_line(0x01, 0xFA, clk_mask, true)) {
        status_code = BUS_EOI;
        bus_data(0);  // acknowledge the EOI
        delay_short(120);
        bus_data(1);
        if (!window_wait_line(0x01, 0xFA, clk_mask, true)) return receive_failed();
    }

    // DATA must hold still while CLK is released: the reads that wait for
    // the end of a bit see it too, so a glitch that could have flipped the
    // bit does not go unnoticed.
    bool noise = false;
    for (int bit = 0; bit < 8; bit++) {
        result = uint8_t(result >> 1);
        if (!counted_wait(clk_mask, false)) return receive_failed();  // the bit is valid
        const bool low = line_low(data_mask);
        if (!low) result = uint8_t(result | 0x80);
        if (!counted_wait_watching(clk_mask, true, data_mask, low, &noise)) {
            return receive_failed();
        }
    }
    delay_short(30);
    bus_data(0);  // the byte is accepted
    if (status_code == BUS_EOI) {
        delay_short(200);
        bus_clock(1);
        bus_data(1);
    }
    // The handshake is finished as for any byte, so the talker stays in step.
    if (noise) status_code = BUS_DATA_NOISE;
    drive_may_be_busy = 1;
    return result;
}
