// The standard source: the drive's own block-read command per sector, as
// KESTREL's whole-disk read sends it, with the drive's message read before
// the buffer so that a sector the drive could not read costs no transfer.
#include <string.h>

#include "busdriver/bus.h"
#include "frontend/disk_read.h"
#include "kdisk/standard_source.h"
#include "platform/platform.h"

static uint8_t source_device;
static uint8_t source_buffer;  // the drive's buffer behind channel 5 (its number)
static int16_t want_track;
static const bool* want_sectors;
static int16_t next_try;    // the next sector of want_track to look at
static bool drive_answers;  // false once a transfer failed: the drive may be busy or gone

// The first block command track the drive refuses: "66" from 36 on.
static const int16_t FIRST_JOB_QUEUE_TRACK = 36;
// The job queue in drive memory: a job code per buffer at $0000 + n, its
// track and sector at $0006 + 2n; a job code $80 reads, a result below $80
// is the job's end ($01 read; $02-$0B the errors 20-29; $0F 74).
static const uint8_t JOB_READ = 0x80;
// How many looks at a running job before it counts as lost: each takes a
// command and an answer, 25 ms or more, so 1,200 outlast 2 x 15.1 s.
static const uint16_t JOB_POLLS = 1200;

static bool bus_ok() {
    return !bus_failed(bus_status());
}

// Ends a talk, keeping the status of the bytes read.
static void end_talk() {
    const status_guard keep;
    bus_untalk();
}

bool is_disk_error(int16_t code) {
    return (code >= 20 && code <= 29) || code == 74;
}

static void copy_text(char* to, uint16_t size, const char* from) {
    uint16_t n = 0;
    for (; from[n] && n + 1 < size; n++) to[n] = from[n];
    to[n] = 0;
}

// The command channel's answer, as read_sector_message gives it.
static bool command_answer(const uint8_t* command, uint16_t length, char* text, uint16_t size) {
    file_write(SECTOR_COMMAND_FILE, command, length);
    if (!bus_ok()) return false;
    return read_sector_message(text, size);
}

bool standard_open(uint8_t device, char* why, uint16_t why_size) {
    source_device = device;
    drive_answers = true;
    why[0] = 0;
    if (!prepare_sector_reads(device)) {
        drive_answers = false;
        return false;
    }
    // The "#" open's own word: a drive without a free buffer, or that could
    // not read the disk's BAM, says so here.
    char message[41];
    if (!read_sector_message(message, sizeof message)) {
        drive_answers = false;
        return false;
    }
    const int16_t code = message_code(message);
    if (code != 0 && code != 73) {
        copy_text(why, why_size, message);
        finish_sector_reads();
        return false;
    }
    // A fresh "#" channel gives its buffer's number first.
    uint8_t number = 0;
    file_read(SECTOR_BUFFER_FILE, &number, 1);
    end_talk();
    if (!bus_ok()) {
        drive_answers = false;
        return false;
    }
    source_buffer = number;
    return true;
}

void standard_want(int16_t track, const bool* wanted) {
    want_track = track;
    want_sectors = wanted;
    next_try = 0;
}

static fetch_result transfer_failed() {
    drive_answers = false;
    return platform_stop_requested() ? FETCH_STOPPED : FETCH_BUS_FAILED;
}

// 256 bytes from the buffer, stopping after the byte in flight when a stop
// is asked for.
static fetch_result read_buffer_bytes(uint8_t* data) {
    uint8_t device, data_byte;
    file_lookup(SECTOR_BUFFER_FILE, &device, &data_byte);
    bus_talk(device);
    if (bus_ok()) bus_talk_secondary(data_byte);
    bool stopped = false;
    for (uint16_t i = 0; i < 256 && bus_ok(); i++) {
        const uint8_t byte = bus_receive_byte();
        if (!bus_ok()) break;
        data[i] = byte;
        if (platform_stop_requested()) {
            stopped = true;
            break;
        }
    }
    end_talk();
    if (!bus_ok()) return transfer_failed();
    return stopped ? FETCH_STOPPED : FETCH_SECTOR;
}

// "B-P 5 0": the buffer's next byte is its first. A block read that failed
// need not have set it, as one that worked does.
static bool buffer_from_start() {
    const char pointer[] = "B-P 5 0";
    char answer[41];
    return command_answer((const uint8_t*)pointer, sizeof pointer - 1, answer, sizeof answer);
}

// Tracks the block commands take: "U1", then the drive's message.
static bool block_read(fetched_sector* out) {
    send_block_read(out->track, out->sector);
    if (!bus_ok()) return false;
    // The drive is in its job now, deaf to the bus until it ends: a stop
    // asked for meanwhile does not wait for it.
    if (platform_stop_requested()) return false;
    if (!read_sector_message(out->message, sizeof out->message)) return false;
    out->code = message_code(out->message);
    return out->code != 23 || platform_stop_requested() || buffer_from_start();
}

// "M-W" of `count` bytes at a drive address.
static bool memory_write(uint16_t address, const uint8_t* bytes, uint8_t count) {
    uint8_t command[16] = {'M', '-', 'W', uint8_t(address), uint8_t(address >> 8), count};
    memcpy(command + 6, bytes, count);
    file_write(SECTOR_COMMAND_FILE, command, uint16_t(6 + count));
    return bus_ok();
}

// One byte of drive memory by "M-R".
static bool memory_read(uint16_t address, uint8_t* value) {
    const uint8_t command[] = {'M', '-', 'R', uint8_t(address), uint8_t(address >> 8), 1};
    file_write(SECTOR_COMMAND_FILE, command, sizeof command);
    if (!bus_ok()) return false;
    uint8_t answer[2];
    const uint16_t length = file_read(SECTOR_COMMAND_FILE, answer, sizeof answer);
    end_talk();
    if (!bus_ok() || length == 0) return false;
    *value = answer[0];
    return true;
}

void job_message_text(char* m, int16_t code, int16_t track, int16_t sector) {
    m[0] = char('0' + code / 10);
    m[1] = char('0' + code % 10);
    const char* text = code == 0    ? ", OK,"
                       : code == 25 ? ", WRITE ERROR,"
                       : code == 26 ? ", WRITE PROTECT ON,"
                       : code == 29 ? ", DISK ID MISMATCH,"
                       : code == 74 ? ",DRIVE NOT READY,"
                                    : ",READ ERROR,";
    uint16_t n = 2;
    for (; *text; text++) m[n++] = *text;
    m[n++] = char('0' + track / 10);
    m[n++] = char('0' + track % 10);
    m[n++] = ',';
    m[n++] = char('0' + sector / 10);
    m[n++] = char('0' + sector % 10);
    m[n] = 0;
}

void job_error_message(fetched_sector* out) {
    job_message_text(out->message, out->code, out->track, out->sector);
}

// The drive's number and message for a job queue result.
static void job_result(fetched_sector* out, uint8_t result) {
    int16_t code = 0;
    if (result >= 0x02 && result <= 0x0B) code = int16_t(result + 18);
    if (result == 0x0F) code = 74;
    if (result == 0x00 || (result > 0x0B && result != 0x0F)) code = 24;
    out->code = code;
    job_error_message(out);
}

// The extra tracks: a read job for the buffer in the drive's job queue,
// watched until it ends; then the buffer's pointer back to its start.
static bool job_queue_read(fetched_sector* out) {
    const uint8_t place[2] = {uint8_t(out->track), uint8_t(out->sector)};
    const uint8_t job = JOB_READ;
    if (!memory_write(uint16_t(6 + 2 * source_buffer), place, 2)) return false;
    if (!memory_write(source_buffer, &job, 1)) return false;
    uint8_t result = JOB_READ;
    for (uint16_t poll = 0; poll < JOB_POLLS && result >= 0x80; poll++) {
        if (platform_stop_requested()) return false;
        if (!memory_read(source_buffer, &result)) return false;
    }
    if (result >= 0x80) {
        copy_text(out->message, sizeof out->message, "the drive's job did not end");
        out->code = -1;
        return true;
    }
    job_result(out, result);
    return (out->code != 0 && out->code != 23) || buffer_from_start();
}

fetch_result standard_next(fetched_sector* out) {
    const int16_t on_track = sectors_on_track(want_track);
    while (next_try < on_track && !want_sectors[next_try]) next_try++;
    if (next_try >= on_track) return FETCH_TRACK_DONE;
    if (platform_stop_requested()) return FETCH_STOPPED;
    out->track = want_track;
    out->sector = next_try++;
    out->has_data = false;
    out->code = -1;
    out->message[0] = 0;
    const bool answered =
        out->track < FIRST_JOB_QUEUE_TRACK ? block_read(out) : job_queue_read(out);
    if (!answered) return transfer_failed();
    if (platform_stop_requested()) return FETCH_STOPPED;
    // 23: the data came, with a checksum that does not match; the rest of
    // the disk errors bring nothing of this sector into the buffer.
    if (out->code >= 0 && out->code < 20) out->code = 0;
    if (out->code != 0 && out->code != 23) {
        return is_disk_error(out->code) ? FETCH_SECTOR : FETCH_DRIVE_FAILED;
    }
    const fetch_result bytes = read_buffer_bytes(out->data);
    if (bytes != FETCH_SECTOR) return bytes;
    out->has_data = true;
    return FETCH_SECTOR;
}

void standard_close() {
    const status_guard keep;
    // A drive that did not answer the last transfer may still be in its
    // job: it takes no CLOSE until the job ends. Waiting for it is no
    // clean stop, and after a bus failure nothing can be trusted; the lines
    // are released either way, and the next start opens the files afresh.
    if (drive_answers) finish_sector_reads();
    bus_atn(1);
    bus_clock(1);
    bus_data(1);
}
