// KDISK.COM: the DOS runtime starts the program here.
#include "kdisk/kdisk.h"
#include "platform/msdos/dos_runtime.h"

char dos_program_name[] = "KDISK";
// A file on the disk may have blanks in its name: get "GAME 1".
const bool dos_program_takes_quotes = true;

int dos_program_main(int argc, char** argv) {
    return kdisk_main(argc, argv);
}
