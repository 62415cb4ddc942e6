// Menu item (4): the drive's status message as one line.
#include "busdriver/bus.h"
#include "frontend/menu_items.h"
#include "platform/platform.h"

static char status_text[81];

void show_drive_message(uint8_t device) {
    read_drive_status(device, status_text, sizeof status_text);
    console_printf("%s\n", status_text);
}
