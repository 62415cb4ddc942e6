// Menu item (3): the whole disk to the image file.
#include "busdriver/bus.h"
#include "frontend/disk_image.h"
#include "frontend/disk_read.h"
#include "frontend/menu_items.h"

void read_whole_disk(uint8_t device) {
    // A read takes minutes: the directory must take the file before it starts.
    if (!image_file_can_be_made(IMAGE_FILE_NAME)) {
        bus_set_status(BUS_OK);  // nothing went to the drive
        return;
    }
    block_node* chain = read_disk(device);
    write_image(chain, IMAGE_FILE_NAME);
    free_chain(chain);
}
