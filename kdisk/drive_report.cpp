/*
 * Turns the drive's message and the driver's bus status into error lines and an exit status.
 * conclude_failure asks the drive first and falls back on report_bus_failure when the message
 * cannot be read or names no error. Callers save the bus status beforehand, since reading the
 * message uses the bus again.
 */
#include "kdisk/drive_report.h"

#include "busdriver/bus.h"
#include "kdisk/exit_status.h"
#include "platform/platform.h"

bool read_drive_message(uint8_t device, drive_message* message) {
    read_drive_status(device, message->text, sizeof message->text);
    const char* t = message->text;
    // An empty text fails at its terminator, so t[1] is not looked at; "26,..." gives 2 * 10 + 6 =
    // 26.
    const bool digits = t[0] >= '0' && t[0] <= '9' && t[1] >= '0' && t[1] <= '9';
    message->code = digits ? int16_t((t[0] - '0') * 10 + (t[1] - '0')) : int16_t(-1);
    return !bus_failed(bus_status());
}

int exit_status_for_code(int16_t code) {
    // Must come first: -1 would pass the test below as done.
    if (code < 0) return KDISK_REFUSED;
    if (code < 20 || code == 73) return KDISK_DONE;
    // Has to precede the range test, which would take 26 as unreadable.
    if (code == 26 || code == 74) return KDISK_NO_DRIVE;
    if (code <= 29) return KDISK_UNREADABLE;
    return KDISK_REFUSED;
}

const char* bus_failure_text(bus_code status) {
    switch (status) {
        case BUS_OPEN_REFUSED:
            return "the drive did not take the open in time";
        case BUS_DATA_NOISE:
            return "noise on the DATA line: a byte cannot be trusted";
        case BUS_ENDED_EARLY:
            return "the drive's answer ended before its end";
        case BUS_NO_DEVICE:
            return "no drive answers";
        case BUS_WRITE_TIMEOUT:
            return "the drive did not take a byte in time";
        case BUS_READ_TIMEOUT:
            return "the drive sent nothing in time";
        default:
            return "the bus failed";
    }
}

int conclude_failure(const char* command, uint8_t device, bus_code status, bool anything_done) {
    if (status != BUS_NO_DEVICE) {
        drive_message message;
        // A message such as 00 explains nothing, so the bus status is reported instead.
        if (read_drive_message(device, &message) && message.code >= 20 && message.code != 73) {
            console_error_printf("kdisk: %s: the drive says %s\n", command, message.text);
            return exit_status_for_code(message.code);
        }
    }
    return report_bus_failure(command, device, status, anything_done);
}

// Works from the status passed in, so the caller may close its files first, as send_and_report
// does.
int report_bus_failure(const char* command, uint8_t device, bus_code status, bool anything_done) {
    console_error_printf("kdisk: %s: %s (bus status %i)\n", command, bus_failure_text(status),
                         status);
    // Nothing came back at all: a hint at the usual causes.
    if (status == BUS_NO_DEVICE && !anything_done)
        console_error_printf(
            "kdisk: is the drive switched on, the cable plugged in and the "
            "cable's kind given (--cable)?\n");
    // Once something was done, the device number has proved right and the hint would mislead.
    if (status == BUS_WRITE_TIMEOUT && !anything_done)
        console_error_printf("kdisk: is the drive device %i (--device)?\n", device);
    return anything_done ? KDISK_STOPPED : KDISK_NO_DRIVE;
}
