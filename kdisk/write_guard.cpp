#include "kdisk/write_guard.h"

#include "busdriver/bus.h"
#include "kdisk/drive_memory.h"
#include "kdisk/exit_status.h"
#include "kdisk/fast/fast_session.h"
#include "platform/platform.h"

int ready_to_write(const char* command, uint8_t device) {
    drive_message message;
    bool answered = read_drive_message(device, &message);
    // A drive that answers nothing may still run the drive code of a PC that
    // died: once that has given up, the drive answers.
    if (!answered && bus_failed(bus_status()) && !platform_stop_requested() &&
        fs_wait_drive_code_gone()) {
        bus_set_status(BUS_OK);
        answered = read_drive_message(device, &message);
    }
    if (!answered) return report_bus_failure(command, device, bus_status(), false);
    uint8_t sensor = 0;
    if (!read_drive_memory(device, SENSOR_PORT, 1, &sensor)) {
        if (bus_failed(bus_status()))
            return report_bus_failure(command, device, bus_status(), false);
        console_error_printf("kdisk: %s: the drive did not say whether the disk is protected\n",
                             command);
        return KDISK_NO_DRIVE;
    }
    if (!(sensor & SENSOR_WRITABLE)) {
        console_error_printf(
            "kdisk: %s: the disk is write-protected (its tab is covered; the drive would answer "
            "26, WRITE PROTECT ON): nothing written\n",
            command);
        return KDISK_NO_DRIVE;
    }
    return KDISK_DONE;
}

// A format (77 s) or a validate of a full directory (110 s) keeps the drive
// from the bus far longer than the driver waits for a byte: its answer is
// asked for again after each wait, a bounded number of times (each try at
// least a second: about 3 minutes in all).
static const int ANSWER_TRIES = 40;

static bool drive_busy(bus_code status) {
    return status == BUS_WRITE_TIMEOUT || status == BUS_READ_TIMEOUT || status == BUS_OPEN_REFUSED;
}

bool await_drive_message(uint8_t device, drive_message* message) {
    for (int i = 0;; i++) {
        if (read_drive_message(device, message)) return true;
        if (!drive_busy(bus_status()) || i + 1 == ANSWER_TRIES) return false;
        for (int w = 0; w < 23; w++) delay_long(200);  // 23 x 42.9 ms
    }
}

int report_drive_answer(const char* command, uint8_t device, bool quiet) {
    drive_message message;
    if (!await_drive_message(device, &message)) {
        console_error_printf("kdisk: %s: sent, but the drive's answer could not be read\n",
                             command);
        return report_bus_failure(command, device, bus_status(), true);
    }
    const int status = exit_status_for_code(message.code);
    if (status != KDISK_DONE)
        console_error_printf("kdisk: %s: the drive says %s\n", command, message.text);
    else if (!quiet)
        console_printf("%s\n", message.text);
    return status;
}
