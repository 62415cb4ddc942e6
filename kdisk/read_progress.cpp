/*
 * Turns the state of a running read into console text: a line rewritten in place, a map, a table
 * of failures and a summary. progress_start fixes what may be shown and starts the clock, so it
 * comes before the rest. The read loop then calls progress_sector after recording each result, and
 * progress_pass before a retry pass. The counts come fresh from rescue_image, which must therefore
 * still be allocated when the reports are printed.
 */
#include "kdisk/read_progress.h"

#include "frontend/disk_read.h"
#include "kdisk/read_image.h"
#include "platform/platform.h"

static bool show_progress;
static bool show_map;
static bool quiet;
static int progress_row;
static bool line_shown;  // the progress line stands on the screen
static uint32_t start_ticks;
// 0 during the first pass; a higher number selects the retry form of the progress line.
static int16_t pass_now;
static int16_t pass_total;  // sectors wanted in a retry pass
static int16_t pass_done;

// The BIOS counts 1,193,182 / 65,536 = 18.2065 ticks a second at 0040:006C,
// as a 32-bit count; its high word is read on both sides of the low one.
static uint32_t bios_ticks() {
    // If the count goes from 0x0001FFFF to 0x00020000 between the reads, high 1 with low 0 would
    // give 0x00010000, 65,535 ticks too few. The second look at the high word sees 2, and the loop
    // reads again.
    for (;;) {
        const uint16_t high = bios_word(0x6E);
        const uint16_t low = bios_word(0x6C);
        if (bios_word(0x6E) == high) return uint32_t(high) << 16 | low;
    }
}

uint32_t read_elapsed_ms() {
    // 54.925 ms a tick; a count that wrapped at midnight starts again at 0.
    const uint32_t now = bios_ticks();
    const uint32_t ticks = now >= start_ticks ? now - start_ticks : now;
    // Multiplied before dividing, to keep the fraction of a tick: 182 ticks give 9,996,350 / 1000
    // = 9996 ms.
    return ticks * 54925u / 1000u;
}

void progress_start(const kdisk_options& options) {
    quiet = options.quiet;
    show_progress = options.progress && !options.quiet;
    show_map = (options.progress || options.map) && !options.quiet;
    start_ticks = bios_ticks();
    pass_now = 0;
    line_shown = false;
    if (show_progress) progress_row = console_cursor_row();
}

// Bad and skipped sectors count as done too. The number can fall again when a skipped track turns
// out readable and its sectors go back to unread.
static int16_t sectors_done() {
    return int16_t(rescue_image->sectors - image_count(SECTOR_UNREAD));
}

// Minutes are capped at 9999, which fits both int16_t and `digits`; the longest text, "9999:59",
// needs 8 bytes with its zero. 125 seconds give "2:05".
static void time_text(uint32_t seconds, char* text) {
    const uint32_t minutes = seconds / 60;
    const uint32_t rest = seconds % 60;
    text[0] = 0;
    char digits[6];
    to_decimal(int16_t(minutes > 9999 ? 9999 : minutes), digits);
    uint16_t n = 0;
    for (const char* d = digits; *d; d++) text[n++] = *d;
    text[n++] = ':';
    text[n++] = char('0' + rest / 10);
    text[n++] = char('0' + rest % 10);
    text[n] = 0;
}

static uint32_t bytes_per_second(uint32_t ms) {
    const uint32_t bytes = uint32_t(sectors_done()) * 256u;
    // At most 196,608 bytes: times 1,000 stays within 32 bits (no 64-bit
    // division on DOS).
    return ms ? bytes * 1000u / ms : 0;
}

void progress_sector(const fetched_sector& got) {
    if (pass_now > 0) pass_done++;
    if (!show_progress) return;
    const uint32_t ms = read_elapsed_ms();
    console_move_cursor(1, progress_row);
    char left[12];
    if (pass_now == 0) {
        const int16_t done = sectors_done();
        const uint32_t per_sector = done ? ms / uint32_t(done) : 0;
        // Assumes the remaining sectors take the average time so far: 100 of 683 done in 82,000 ms
        // is 820 ms each, so 583 more take 478 s, shown as "7:58".
        time_text(per_sector * uint32_t(rescue_image->sectors - done) / 1000u, left);
        console_printf("track %2i sector %2i  %3i of %i  %5lu bytes/s  %s left  %i bad    ",
                       got.track, got.sector, done, rescue_image->sectors,
                       (unsigned long)bytes_per_second(ms), left, image_count(SECTOR_BAD));
    } else {
        // Padded more widely than the first-pass line, because this shorter text may be written
        // over that one.
        console_printf("retry %i: track %2i sector %2i  %i of %i  %i still bad                 ",
                       pass_now, got.track, got.sector, pass_done, pass_total,
                       image_count(SECTOR_BAD));
    }
    line_shown = true;
}

void progress_pass(int16_t pass, int16_t bad) {
    pass_now = pass;
    pass_total = bad;
    pass_done = 0;
}

void progress_end() {
    if (line_shown) console_printf("\n");
    // Cleared so that a second call adds no empty line.
    line_shown = false;
}

static char map_char(int16_t index) {
    switch (rescue_image->outcome[index]) {
        case SECTOR_GOOD:
            return '.';
        case SECTOR_BAD:
            return 'E';
        case SECTOR_SKIPPED:
            return '-';
        default:
            return ' ';
    }
}

void print_disk_map() {
    if (!show_map) return;
    console_printf("sector    0         1         2\n");
    console_printf("          012345678901234567890\n");
    for (int16_t track = 1; track <= rescue_image->tracks; track++) {
        // The longest tracks have 21 sectors; the last byte is for the zero.
        char row[22];
        const int16_t first = image_index(track, 0);
        const int16_t count = sectors_on_track(track);
        for (int16_t s = 0; s < count; s++) row[s] = map_char(int16_t(first + s));
        row[count] = 0;
        console_printf("track %2i  %s\n", track, row);
    }
    console_printf("'.' read  'E' error (codes below)  '-' not tried: no sync on the track\n");
}

// Does not look at `quiet`: failures are listed even when the other output is off. Sectors still
// unread after a stopped read are not listed.
void print_bad_sectors() {
    const int16_t bad = int16_t(image_count(SECTOR_BAD) + image_count(SECTOR_SKIPPED));
    if (bad == 0) return;
    console_printf("%i %s could not be read:\n", bad, bad == 1 ? "sector" : "sectors");
    console_printf("track sector tries  drive's message\n");
    for (int16_t track = 1; track <= rescue_image->tracks; track++) {
        for (int16_t s = 0; s < sectors_on_track(track); s++) {
            const int16_t i = image_index(track, s);
            if (rescue_image->outcome[i] == SECTOR_SKIPPED) {
                // The 21 is written out here because skipping a sector sets only its outcome, not
                // its code or message.
                console_printf("%5i %6i %5i  21, not tried: the track has no sync\n", track, s, 0);
            } else if (rescue_image->outcome[i] == SECTOR_BAD) {
                const char* message = rescue_image->message[i] ? rescue_image->message[i] : "";
                // Message and bytes belong to the same try: once a failure has brought bytes, a
                // later one without them changes neither, though the count of tries still rises.
                console_printf("%5i %6i %5i  %s%s\n", track, s, rescue_image->tries[i], message,
                               rescue_image->has_data[i] ? " (its bytes as read)" : "");
            }
        }
    }
}

// After a stopped read, good and bad together can be less than the total. 683 sectors in 559,000
// ms show as 9:19 at 312 bytes/s.
void print_summary(const char* outcome) {
    if (quiet) return;
    const uint32_t ms = read_elapsed_ms();
    char took[12];
    time_text(ms / 1000u, took);
    console_printf("%i of %i sectors read, %i bad, %s at %lu bytes/s: %s\n",
                   image_count(SECTOR_GOOD), rescue_image->sectors,
                   int16_t(image_count(SECTOR_BAD) + image_count(SECTOR_SKIPPED)), took,
                   (unsigned long)bytes_per_second(ms), outcome);
}
