// Menu item (3): the whole disk to the image file.
#include "frontend/disk_image.h"
#include "frontend/disk_read.h"
#include "frontend/menu_items.h"

void read_whole_disk(uint8_t device) {
    block_node* chain = read_disk(device);
    write_image(chain, IMAGE_FILE_NAME);
    free_chain(chain);
}
