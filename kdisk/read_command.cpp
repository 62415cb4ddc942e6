// Stand-in until the rescue read lands: it replaces this file whole.
#include "kdisk/read_command.h"

#include "platform/platform.h"

int kdisk_read(const kdisk_options&, const char*) {
    console_error_printf("read: not built yet\n");
    return 1;
}
