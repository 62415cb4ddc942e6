// KESTREL.COM: the DOS runtime starts the program here.
#include "frontend/kestrel.h"
#include "platform/msdos/dos_runtime.h"

char dos_program_name[] = "KESTREL";
const bool dos_program_takes_quotes = false;

int dos_program_main(int argc, char** argv) {
    return kestrel_main(argc, argv);
}
