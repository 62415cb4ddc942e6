// kdisk: the disk's jobs from the command line, one command a run, on the
// same bus driver as KESTREL. Each platform's entry point hands its command
// line to kdisk_main and exits with what it returns.
#pragma once

int kdisk_main(int argc, char** argv);

// The LPT number the command line will run a command on, or 0 when it will
// not touch the port (help, version, a refused argument): for a start-up
// that claims the port before the program runs. Prints nothing.
int kdisk_port_to_claim(int argc, char** argv);
