// The fast read's session: upload, read, restart, stop. See fast_session.h.
#include "kdisk/fast/fast_session.h"

#include "busdriver/bus.h"
#include "busdriver/driver_state.h"
#include "busdriver/pc_ports.h"
#include "kdisk/fast/fast_transfer.h"
#include "kdisk/fast/upload.h"
#include "platform/platform.h"

// The drive code gives up after about 0.92 s of waiting for an edge
// (256 x 256 polls of 14 cycles) and lets its queued jobs end first (a seek
// across the disk with a spin-up, under 2.5 s); meanwhile it may show its
// lines free (waiting inside a request) or CLK pulled (ready or busy).
// Lines free for 1.2 s straight mean it has gone; 5 s is the bound.
const uint16_t GONE_QUIET_MS = 1200;
const uint16_t GONE_LIMIT_MS = 5000;

// One millisecond: 1193 ticks of timer 0 by the driver's own delay.
static void wait_ms() {
    delay_short(199);
    delay_short(199);
    delay_short(199);
    delay_short(199);
    delay_short(199);
    delay_short(198);
}

bool fs_wait_drive_code_gone() {
    control_shadow = uint8_t(control_shadow & ~(atn_mask | clk_mask | data_mask));
    port_out(control_port, control_shadow);
    uint16_t quiet = 0;
    for (uint16_t ms = 0; ms < GONE_LIMIT_MS; ms++) {
        const uint8_t lines = port_in(control_port);
        quiet = (lines & (clk_mask | data_mask)) ? 0 : uint16_t(quiet + 1);
        if (quiet >= GONE_QUIET_MS) return true;
        wait_ms();
    }
    return false;
}

static int16_t start_drive_code(uint8_t device) {
    if (fast_upload(device) != FU_OK) return FS_UPLOAD_FAILED;
    if (fast_start(device) != FU_OK) return FS_UPLOAD_FAILED;
    ft_begin();
    const int16_t r = ft_wait_ready();
    if (r != FT_OK) {
        ft_end();
        fs_wait_drive_code_gone();
        return FS_LOST;
    }
    return FS_OK;
}

int16_t fast_read_list(uint8_t device, const fr_sector* list, uint16_t count, uint8_t* data,
                       uint8_t* codes, fs_stats* stats) {
    stats->restarts = 0;
    stats->resends = 0;
    // The ID of the disk in the drive, which the read jobs compare against.
    // A drive that does not take the command may still run the drive code
    // of a PC that died: once that has given up, the drive answers.
    send_drive_command(device, "I0");
    if (bus_failed(bus_status())) {
        if (!fs_wait_drive_code_gone()) return FS_UPLOAD_FAILED;
        bus_set_status(BUS_OK);
        send_drive_command(device, "I0");
        if (bus_failed(bus_status())) return FS_UPLOAD_FAILED;
    }
    int16_t started = start_drive_code(device);
    if (started == FS_UPLOAD_FAILED) return FS_UPLOAD_FAILED;
    for (;;) {
        if (started == FS_OK) {
            uint16_t resends = 0;
            const int16_t r = fast_read_sectors(list, count, data, codes, &resends);
            stats->resends = uint16_t(stats->resends + resends);
            if (r == FR_OK) {
                const int16_t stopped = ft_stop();
                ft_end();
                if (stopped == FT_OK) return FS_OK;
                return fs_wait_drive_code_gone() ? FS_OK : FS_LOST;
            }
            ft_end();
            if (!fs_wait_drive_code_gone()) return FS_LOST;
        }
        if (stats->restarts >= FS_RESTARTS) return FS_LOST;
        stats->restarts++;
        bus_set_status(BUS_OK);
        started = start_drive_code(device);
        if (started == FS_UPLOAD_FAILED) return FS_LOST;
    }
}
