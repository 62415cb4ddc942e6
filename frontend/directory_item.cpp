// Menu item (1): the directory as a list, header first.
#include "frontend/directory.h"
#include "frontend/menu_items.h"
#include "platform/platform.h"

// Prints from the shared directory state that the read fills, even after a failed read, whose
// status is not looked at here.
void show_directory(uint8_t device) {
    read_directory(device);
    console_printf("directory of:\n");
    console_printf("%s\n", dir_header);
    for (int16_t i = 0; i < dir_count; i++) {
        console_printf("%-4i  %-16s  %s\n", dir_table[i].blocks, dir_table[i].name,
                       dir_table[i].type);
    }
    if (dir_cut) console_printf("(listing cut)\n");
}
