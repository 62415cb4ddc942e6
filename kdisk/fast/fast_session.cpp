// The fast read's session: upload, read, restart, stop. See fast_session.h.
#include "kdisk/fast/fast_session.h"

#include "busdriver/bus.h"
#include "busdriver/driver_state.h"
#include "busdriver/pc_ports.h"
#include "kdisk/fast/fast_transfer.h"
#include "kdisk/fast/fast_write.h"
#include "kdisk/fast/upload.h"
#include "platform/platform.h"

// The drive code gives up after about 0.92 s of waiting for an edge
// (256 x 256 polls of 14 cycles) and lets its queued jobs end first (a seek
// across the disk with a spin-up, under 2.5 s); meanwhile it may show its
// lines free (waiting inside a request) or CLK pulled (ready or busy).
// Lines free for 1.2 s straight mean it has gone; 5 s is the bound.
const uint16_t GONE_QUIET_MS = 1200;
const uint16_t GONE_LIMIT_MS = 5000;

static uint8_t session_device;

// One millisecond: 1193 ticks of timer 0 by the driver's own delay.
static void wait_ms() {
    delay_short(199);
    delay_short(199);
    delay_short(199);
    delay_short(199);
    delay_short(199);
    delay_short(198);
}

static void release_lines() {
    control_shadow = uint8_t(control_shadow & ~(atn_mask | clk_mask | data_mask));
    port_out(control_port, control_shadow);
}

bool fs_wait_drive_code_gone() {
    release_lines();
    uint16_t quiet = 0;
    for (uint16_t ms = 0; ms < GONE_LIMIT_MS; ms++) {
        if (platform_stop_requested()) return false;
        const uint8_t lines = port_in(control_port);
        quiet = (lines & (clk_mask | data_mask)) ? 0 : uint16_t(quiet + 1);
        if (quiet >= GONE_QUIET_MS) return true;
        wait_ms();
    }
    return false;
}

// The loader by M-W, then the parts through it. A load that did not come
// whole (a glitch on a line) is tried once more, once the loader is surely
// gone; a second failure is an upload that failed, and the drive is left
// in its DOS.
static int16_t start_drive_code(uint8_t device, fs_stats* stats) {
    int16_t loaded = FU_LOAD_FAILED;
    for (uint8_t load = 0; load < 2 && loaded == FU_LOAD_FAILED; load++) {
        if (load) {
            stats->reloads++;
            bus_set_status(BUS_OK);
        }
        if (fast_upload(device) != FU_OK)
            return platform_stop_requested() ? FS_STOPPED : FS_UPLOAD_FAILED;
        loaded = fast_start(device);
        if (loaded == FU_LOAD_FAILED && !fs_wait_drive_code_gone())
            return platform_stop_requested() ? FS_STOPPED : FS_UPLOAD_FAILED;
    }
    if (loaded != FU_OK && platform_stop_requested()) return FS_STOPPED;
    if (loaded != FU_OK) return FS_UPLOAD_FAILED;
    ft_begin();
    if (platform_stop_requested()) {
        // Stopped as the load ended: the drive code is told to go at once.
        ft_stop();
        ft_end();
        return FS_STOPPED;
    }
    const int16_t r = ft_wait_ready();
    if (r != FT_OK) {
        ft_end();
        if (r != FT_STOPPED) fs_wait_drive_code_gone();
        return FS_LOST;
    }
    return FS_OK;
}

// Uploads and starts again after a start that never answered, up to
// FS_RESTARTS times in all.
static int16_t restart(fs_stats* stats) {
    int16_t started = FS_LOST;
    while (started == FS_LOST && stats->restarts < FS_RESTARTS) {
        if (platform_stop_requested()) return FS_STOPPED;
        stats->restarts++;
        bus_set_status(BUS_OK);
        started = start_drive_code(session_device, stats);
    }
    if (platform_stop_requested()) return FS_STOPPED;
    return started == FS_OK ? FS_OK : FS_LOST;
}

int16_t fs_begin(uint8_t device, fs_stats* stats) {
    session_device = device;
    stats->restarts = 0;
    stats->resends = 0;
    stats->reloads = 0;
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
    if (platform_stop_requested()) return FS_STOPPED;
    const int16_t started = start_drive_code(device, stats);
    return started == FS_LOST ? restart(stats) : started;
}

// After the drive code was lost: once it is surely gone, uploaded again
// (FS_OK: go on with what is still to do).
static int16_t after_loss(fs_stats* stats, uint16_t resends) {
    stats->resends = uint16_t(stats->resends + resends);
    ft_end();
    if (platform_stop_requested()) return FS_STOPPED;
    if (!fs_wait_drive_code_gone()) return platform_stop_requested() ? FS_STOPPED : FS_LOST;
    return restart(stats);
}

int16_t fs_read(const fr_sector* list, uint16_t count, uint8_t* data, uint8_t* codes,
                fs_stats* stats) {
    for (;;) {
        uint16_t resends = 0;
        const int16_t r = fast_read_sectors(list, count, data, codes, &resends);
        if (r == FR_OK) {
            stats->resends = uint16_t(stats->resends + resends);
            return FS_OK;
        }
        // Lost: uploaded again, and on with the sectors still pending.
        const int16_t started = after_loss(stats, resends);
        if (started != FS_OK) return started;
    }
}

int16_t fs_write(uint8_t track, uint8_t sector, const uint8_t* data, uint8_t* result,
                 fs_stats* stats) {
    for (;;) {
        uint16_t resends = 0;
        const int16_t r = fw_write_sector(track, sector, data, result, &resends);
        if (r == FW_OK) {
            stats->resends = uint16_t(stats->resends + resends);
            return FS_OK;
        }
        const int16_t started = after_loss(stats, resends);
        if (started != FS_OK) return started;
    }
}

bool fs_end() {
    const int16_t stopped = ft_stop();
    ft_end();
    return stopped == FT_OK || fs_wait_drive_code_gone();
}

void fs_abandon() {
    release_lines();
}

int16_t fast_read_list(uint8_t device, const fr_sector* list, uint16_t count, uint8_t* data,
                       uint8_t* codes, fs_stats* stats) {
    const int16_t begun = fs_begin(device, stats);
    if (begun == FS_UPLOAD_FAILED) return FS_UPLOAD_FAILED;
    if (begun == FS_OK && fs_read(list, count, data, codes, stats) == FS_OK)
        return fs_end() ? FS_OK : FS_LOST;
    fs_abandon();
    return FS_LOST;
}
