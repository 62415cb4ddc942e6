#include "kdisk/write_guard.h"

#include "busdriver/bus.h"
#include "kdisk/drive_memory.h"
#include "kdisk/exit_status.h"
#include "platform/platform.h"

int ready_to_write(const char* command, uint8_t device) {
    drive_message message;
    if (!read_drive_message(device, &message))
        return report_bus_failure(command, device, bus_status(), false);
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

int report_drive_answer(const char* command, uint8_t device, bool quiet) {
    drive_message message;
    if (!read_drive_message(device, &message)) {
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
