// Finding and testing the parallel port, the cable's wiring, the calibration
// of the time-out count, and the status accessors.
#include "busdriver/bus.h"
#include "busdriver/driver_state.h"
#include "busdriver/pc_ports.h"
#include "busdriver/timing.h"
#include "platform/platform.h"

uint16_t control_port;
uint8_t control_shadow;
uint16_t atn_mask;
uint16_t clk_mask;
uint16_t data_mask;
uint32_t timeout_count;
bus_code status_code;
uint8_t port_state;
uint8_t job_wait_rounds = 1;
bool waits_stoppable = false;

bool port_usable() {
    if (port_state == PORT_READY) return true;
    status_code = BUS_NO_DEVICE;
    return false;
}

// Counts the passes of a read loop over 38,400 ticks (0x96 * 256): the
// counter runs down through 0 and wraps to 0xFFFF, where its high byte first
// reads 0xF0 or above. Interrupts stay enabled, as everywhere in the driver.
static void calibrate_timeout() {
    channel2_run run;
    start_channel2(&run, CH2_ONESHOT_HIGH_BYTE, 0x96);
    timeout_count = 0;
    do {
        timeout_count++;
    } while (channel2_read_back(&run) < 0xF0);
    timeout_count <<= 1;
}

static void reset_driver_state() {
    open_files = 0;
    for (int i = 1; i < FILE_TABLE_SIZE; i++) file_table[i].file_number = 0;
    out_pending = 0;
    out_byte = 0;
    send_eoi = 0;
    drive_may_be_busy = 0;  // until the drive has answered
}

static void set_wiring(uint8_t cable) {
    if (cable == 0) {  // Tamlink
        clk_mask = 0x01;
        data_mask = 0x02;
        atn_mask = 0x08;
    } else {  // X1541
        clk_mask = 0x02;
        data_mask = 0x08;
        atn_mask = 0x01;
    }
}

uint16_t bus_init(int16_t port, uint8_t cable) {
    port_state = PORT_ABSENT;  // until the port has passed its test
    // Numbers below 1 lie outside the BIOS's table of parallel ports.
    if (port < 1) return 0;
    uint16_t base =
        port < 5 ? bios_word(uint16_t(BIOS_LPT_TABLE + 2 * (port - 1))) : uint16_t(port);
    control_port = uint16_t(base + 2);
    if (control_port == 2) return 0;

    // The data register must take a write: anything but the first value passes.
    const uint16_t data_port = uint16_t(control_port - 2);
    uint8_t v = port_in(data_port);
    port_out(data_port, uint8_t(~v));
    if (port_in(data_port) == v) return 0;
    port_state = PORT_READY;

    control_shadow = CONTROL_REST;
    port_out(control_port, control_shadow);
    port_out(data_port, 0);
    port_out(SYSTEM_CONTROL, uint8_t(port_in(SYSTEM_CONTROL) & ~1));

    reset_driver_state();
    set_wiring(cable);
    calibrate_timeout();
    status_code = BUS_OK;
    return control_port;
}

bus_code bus_status() {
    return status_code;
}

void bus_set_status(bus_code code) {
    status_code = code;
}

// The calibrated time-out is about 3.5 s at every port access cost; ten of
// them outlast 2 x 15.1 s with room for a slow drive's spin-up.
static const uint8_t BUSY_JOB_ROUNDS = 10;

void bus_wait_for_jobs(bool on) {
    job_wait_rounds = on ? BUSY_JOB_ROUNDS : 1;
}

void bus_stop_waits_when_asked(bool on) {
    waits_stoppable = on;
}

uint32_t bus_timeout() {
    return timeout_count;
}

void bus_wiring(uint8_t* atn, uint8_t* clk, uint8_t* data, uint16_t* control) {
    *atn = uint8_t(atn_mask);
    *clk = uint8_t(clk_mask);
    *data = uint8_t(data_mask);
    *control = control_port;
}
