// kdisk: the disk's jobs from the command line, one command a run, on the
// same bus driver as KESTREL. Each platform's entry point hands its command
// line to kdisk_main and exits with what it returns.
#pragma once

int kdisk_main(int argc, char** argv);
