// The fast sector sink: kdisk's drive code with its write part (kdisk/fast/)
// writes each sector with the firmware's own write job, which verifies it.
// The read-back reads each track's written sectors in one list, as the fast
// read does: after many sectors, the drive code stopped and started again
// with the raw read's parts in the write part's place (the RAM holds one or
// the other); after a few, through its read jobs, with no new upload. A
// drive that cannot run the code is written the standard way, said in one
// line, as the read does.
#include <stdlib.h>

#include "busdriver/bus.h"
#include "frontend/disk_read.h"
#include "kdisk/fast/fast_session.h"
#include "kdisk/fast/fast_write.h"
#include "kdisk/fast/upload.h"
#include "kdisk/sector_sink.h"
#include "kdisk/standard_source.h"
#include "platform/platform.h"

namespace {

const int16_t MOST_SECTORS = 21;
const int16_t LAST_TRACK = 40;
// A raw read-back (a track at a time) saves about 57 ms a sector against
// the jobs' and its new start costs 5.4 s (bench/kdisk_write_bench): worth
// it from about 95.
const uint16_t RAW_READ_BACK_FROM = 100;

const sector_sink* settled = &fast_sector_sink;
bool running;  // the drive code runs and waits for a request
bool writing;  // with its write part (else with the read's parts)
fs_stats stats, write_stats;
bool raw_read_before;
// Which sectors of each track were written: the read-back reads those.
uint32_t written[LAST_TRACK + 1];
uint16_t written_count;
// The read-back's track: its list, codes and bytes.
int16_t read_track;
fr_sector list[MOST_SECTORS];
uint8_t codes[MOST_SECTORS];
uint16_t listed;
uint8_t* track_data;  // MOST_SECTORS x 256 bytes, from the heap

bool use_standard(uint8_t device) {
    settled = &standard_sector_sink;
    return standard_sector_sink.begin(device);
}

// "NN,TEXT,TT,SS" as the drive words a job's error number.
void job_message(int16_t code, int16_t track, int16_t sector, drive_message* message) {
    job_message_text(message->text, code, track, sector);
    message->code = code;
}

// The drive code lost for good, or a stop asked for: a bus failure for
// the caller (the drive stopped sending, when the driver saw none).
bool lost(drive_message* message) {
    running = false;
    message->code = -1;  // its text is not read then
    if (!bus_failed(bus_status())) bus_set_status(BUS_READ_TIMEOUT);
    return false;
}

bool fast_begin(uint8_t device) {
    settled = &fast_sector_sink;
    raw_read_before = fr_raw_read;  // put back by fast_end, whatever happens
    running = false;
    listed = 0;
    read_track = 0;
    for (int16_t t = 0; t <= LAST_TRACK; t++) written[t] = 0;
    written_count = 0;
    const fast_open_result fits = fast_drive_fits(device, "write");
    if (fits != FAST_OPENED) return fits == FAST_UNAVAILABLE && use_standard(device);
    track_data = (uint8_t*)malloc(uint16_t(MOST_SECTORS * 256));
    if (!track_data) {
        say_standard("write", "not enough memory for the fast write");
        return use_standard(device);
    }
    // The write part in the raw read's place.
    fr_raw_read = false;
    fu_write_part = true;
    write_stats = fs_stats();
    const int16_t begun = fs_begin(device, &stats);
    if (begun == FS_OK) {
        running = true;
        writing = true;
        return true;
    }
    fr_raw_read = raw_read_before;
    fu_write_part = false;
    free(track_data);
    track_data = 0;
    return fast_begin_failed(begun, "write") == FAST_UNAVAILABLE && use_standard(device);
}

bool fast_write(uint8_t, int16_t track, int16_t sector, const uint8_t* data,
                drive_message* message) {
    // Once reading back, the write part is gone from the drive's RAM. (The
    // drive code refuses a T/S no disk has.)
    if (!running || !writing || uint16_t(track) > uint16_t(LAST_TRACK)) return lost(message);
    uint8_t result = 0;
    const int16_t r = fs_write(uint8_t(track), uint8_t(sector), data, &result, &stats);
    if (r != FS_OK) return lost(message);
    const int16_t code = fw_dos_code(result);
    job_message(code, track, sector, message);
    if (code != 0) return false;
    written[track] |= uint32_t(1) << sector;
    written_count++;  // write_command writes each sector once
    read_track = 0;  // what was read back is old now
    return true;
}

// The track's written sectors in one list, read in the order the turning
// disk favours.
int16_t read_back_track(int16_t track) {
    listed = 0;
    for (int16_t s = 0; s < sectors_on_track(track); s++) {
        if (!(written[track] >> s & 1)) continue;
        list[listed].track = uint8_t(track);
        list[listed].sector = uint8_t(s);
        codes[listed] = FR_PENDING;
        listed++;
    }
    read_track = track;
    return fs_read(list, listed, track_data, codes, &stats);
}

// From writing to reading: the drive code stopped, and started again with
// the read's parts (I0 first: the BAM as written).
bool start_reading(uint8_t device) {
    writing = false;
    write_stats = stats;
    const bool stopped = fs_end();
    fu_write_part = false;
    fr_raw_read = raw_read_before;
    running = stopped && !platform_stop_requested() && fs_begin(device, &stats) == FS_OK;
    return running;
}

bool fast_read(uint8_t device, int16_t track, int16_t sector, uint8_t* data,
               drive_message* message) {
    if (running && writing && written_count >= RAW_READ_BACK_FROM && !start_reading(device))
        return lost(message);
    // Only what it wrote is read back (as write_command asks).
    if (!running || uint16_t(track) > uint16_t(LAST_TRACK) || !(written[track] >> sector & 1))
        return lost(message);
    if (read_track != track && read_back_track(track) != FS_OK) return lost(message);
    for (uint16_t i = 0; i < listed; i++) {
        if (list[i].sector != sector) continue;
        job_message(codes[i], track, sector, message);
        if (codes[i] != 0) return false;
        const uint8_t* from = track_data + uint32_t(i) * 256;
        for (uint16_t b = 0; b < 256; b++) data[b] = from[b];
        return true;
    }
    return lost(message);
}

void fast_end(uint8_t) {
    const status_guard keep;
    // The write's session and the read-back's (write_stats stays empty
    // until the read-back starts).
    const unsigned resends = unsigned(write_stats.resends + stats.resends);
    const unsigned restarts = unsigned(write_stats.restarts + stats.restarts);
    if (resends || restarts)
        console_printf(
            "write: %u blocks or frames failed their check and came again; drive code "
            "restarts: %u\n",
            resends, restarts);
    stats = fs_stats();
    write_stats = fs_stats();
    writing = false;
    // Stopped or lost: the drive code ends itself after its silence limit.
    if (running) {
        fs_end();
    } else {
        fs_abandon();
    }
    running = false;
    free(track_data);
    track_data = 0;
    fr_raw_read = raw_read_before;
    fu_write_part = false;
}

}  // namespace

// Tracks 36-40 too: the write jobs step the head there. The stride: a
// write job's verify ends as its block passes; the next block's transfer
// (about 60 ms), its job's store and the job loop's next look pass before
// the next job can take a sector, which the loop takes 2-7 sectors past
// the header it reads: the next sector written lies 11 on in zone 1, 10 in
// the others (measured, bench/kdisk_write_bench; one less costs a
// revolution a sector).
const sector_sink fast_sector_sink = {
    "kdisk's drive code", LAST_TRACK, {11, 10, 10, 10}, fast_begin,
    fast_write,           fast_read,  fast_end};

const sector_sink* fast_sink_settled() {
    return settled;
}
