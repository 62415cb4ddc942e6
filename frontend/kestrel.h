// The program as the user runs it: "KESTREL port [device [cable]]".
// Each platform's entry point hands its command line to kestrel_main.
#pragma once

int kestrel_main(int argc, char** argv);
