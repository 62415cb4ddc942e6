// kdisk get NAME [FILE]: one file, its bytes as the drive sends them, to
// FILE or to a file named after it. The whole file is read before anything
// is written, and the output appears only when whole.
#include "busdriver/bus.h"
#include "frontend/block_chain.h"
#include "frontend/directory.h"
#include "frontend/file_load.h"
#include "frontend/status_codes.h"
#include "kdisk/commands.h"
#include "kdisk/drive_report.h"
#include "kdisk/exit_status.h"
#include "kdisk/file_names.h"
#include "kdisk/safe_file.h"
#include "kdisk/text.h"
#include "platform/platform.h"

namespace {

// The listing's first record that the drive's pattern rules match, as the
// drive's own search finds the first matching entry; -1 for none.
int16_t matching_record(const char* pattern) {
    const int16_t files = dir_cut ? dir_count : int16_t(dir_count - 1);
    for (int16_t i = 0; i < files; i++)
        if (drive_name_matches(pattern, dir_table[i].name)) return i;
    return -1;
}

bool divides_path(char c) {
    return c == '/' || (platform_conventions() == PLATFORM_DOS && (c == '\\' || c == ':'));
}

// FILE as given, or inside it when it is a directory, or the file's own name.
void output_name(const char* given, int16_t record, const char* pattern, char* out, uint16_t size) {
    char own[40];
    if (record >= 0)
        pc_name_for(dir_table[record].name, dir_table[record].type, own, sizeof own);
    else
        pc_name_for(pattern, "", own, sizeof own);
    text_buffer b;
    text_start(&b, out, size);
    if (given && path_kind_at(given) != PATH_DIRECTORY) {
        text_add(&b, given);
        return;
    }
    if (given) {
        text_add(&b, given);
        if (b.length && !divides_path(b.text[b.length - 1]))
            text_add_char(&b, platform_conventions() == PLATFORM_DOS ? '\\' : '/');
    }
    text_add(&b, own);
}

bool refused_output(const char* name, bool force) {
    switch (check_output_name(name, force)) {
        case SAFE_FILE_FINE:
            return false;
        case SAFE_FILE_NOT_REGULAR:
            console_error_printf(
                "kdisk: get: %s is no regular file (a directory, a device or a link): not "
                "written%s\n",
                name, path_kind_at(name) == PATH_DIRECTORY ? "" : " without --force");
            return true;
        case SAFE_FILE_BAD_NAME:
            break;
    }
    console_error_printf("kdisk: get: '%s' cannot be a file's name here\n", name);
    return true;
}

uint32_t chain_bytes(const block_node* chain) {
    uint32_t total = 0;
    for (const block_node* n = chain; n; n = n->next) total += uint32_t(n->length);
    return total;
}

int16_t chain_blocks(const block_node* chain) {
    int16_t blocks = 0;
    for (const block_node* n = chain; n && n->length; n = n->next) blocks++;
    return blocks;
}

bool write_chain(const block_node* chain, const char* name, bool force) {
    safe_file f;
    if (!safe_file_begin(&f, name, force)) return false;
    for (const block_node* n = chain; n; n = n->next) {
        if (!safe_file_write(&f, n->data, uint32_t(n->length))) {
            safe_file_abandon(&f);
            return false;
        }
    }
    return safe_file_commit(&f);
}

// A directory that takes no new file is found before the transfer, not
// after it. What is forced onto a device or a link is opened only at the
// end: opening it now would empty a file behind a link.
bool can_write_beside(const char* name, bool force) {
    const path_kind kind = path_kind_at(name);
    if (kind != PATH_NOTHING && kind != PATH_REGULAR_FILE) return true;
    safe_file f;
    if (!safe_file_begin(&f, name, force)) return false;
    safe_file_abandon(&f);
    return true;
}

void keep_partial(const block_node* chain, const char* name, bool force) {
    char partial[SAFE_FILE_NAME_SIZE];
    partial_name_for(name, partial, sizeof partial);
    if (refused_output(partial, force)) return;
    if (write_chain(chain, partial, force))
        console_error_printf("kdisk: get: the %lu bytes read are kept in %s\n",
                             (unsigned long)chain_bytes(chain), partial);
    else
        console_error_printf("kdisk: get: %s could not be written\n", partial);
}

// The transfer ended without the file's last byte.
int failed_transfer(const kdisk_options& options, const block_node* chain, const char* name) {
    const bus_code status = bus_status();
    const bool anything = chain_bytes(chain) > 0;
    int result = KDISK_STOPPED;
    if (status == STATUS_FILE_TOO_LONG) {
        console_error_printf(
            "kdisk: get: the file's chain goes on past %i blocks (it loops): stopped\n",
            MAX_FILE_BLOCKS);
    } else if (!bus_failed(status)) {
        console_error_printf("kdisk: get: out of memory: stopped\n");
    } else {
        result = conclude_failure("get", options.device, status, anything);
    }
    if (options.keep_partial && anything)
        keep_partial(chain, name, options.force);
    else if (anything)
        console_error_printf(
            "kdisk: get: nothing written (--keep-partial keeps the %lu bytes read)\n",
            (unsigned long)chain_bytes(chain));
    return result;
}

}  // namespace

int check_get(const kdisk_options& options, const char* const* arguments, int count) {
    const char* pattern = arguments[0];
    if (const char* problem = drive_name_problem(pattern)) {
        console_error_printf("kdisk: get: \"%s\" cannot go to the drive: %s\n", pattern, problem);
        return KDISK_REFUSED;
    }
    const char* given = count > 1 ? arguments[1] : 0;
    if (given && path_kind_at(given) != PATH_DIRECTORY && refused_output(given, options.force))
        return KDISK_REFUSED;
    return KDISK_DONE;
}

int run_get(const kdisk_options& options, const char* const* arguments, int count) {
    const char* pattern = arguments[0];
    const char* given = count > 1 ? arguments[1] : 0;

    // The directory first: it gives the file's own name and size, and gets
    // the drive going (a first open of a file right after power-on can take
    // longer than the bus waits).
    dir_header[0] = 0;
    dir_count = 0;
    dir_cut = false;
    read_directory(options.device);
    if (bus_failed(bus_status()))
        return conclude_failure("get", options.device, bus_status(), false);
    const int16_t record = matching_record(pattern);

    char name[SAFE_FILE_NAME_SIZE];
    output_name(given, record, pattern, name, sizeof name);
    if (refused_output(name, options.force)) return KDISK_REFUSED;
    if (!can_write_beside(name, options.force)) {
        console_error_printf("kdisk: get: %s cannot be written\n", name);
        return KDISK_REFUSED;
    }

    block_node* chain = load_file_silently(pattern, options.device);
    int result = KDISK_DONE;
    if (bus_status() != BUS_EOI) {
        result = failed_transfer(options, chain, name);
    } else if (record >= 0 && chain_blocks(chain) < dir_table[record].blocks) {
        // A drive too slow for the end-or-identify window marks a byte as
        // the last long before the end.
        console_error_printf("kdisk: get: the file ended after %i of its %i blocks\n",
                             chain_blocks(chain), dir_table[record].blocks);
        if (options.keep_partial)
            keep_partial(chain, name, options.force);
        else
            console_error_printf("kdisk: get: nothing written\n");
        result = KDISK_STOPPED;
    } else if (!write_chain(chain, name, options.force)) {
        console_error_printf("kdisk: get: %s could not be written whole: nothing kept\n", name);
        result = KDISK_STOPPED;
    } else if (!options.quiet) {
        console_printf("%s: %lu bytes\n", name, (unsigned long)chain_bytes(chain));
    }
    free_chain(chain);
    return result;
}
