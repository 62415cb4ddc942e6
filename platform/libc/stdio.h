// Binary file writing available to the system code in the DOS build. Text
// output goes through console_printf (platform.h), not through stdio.
#pragma once

#include <stddef.h>

extern "C" {
typedef struct dos_file FILE;
// Mode "wb" makes or empties a file; "wbx" makes a new one only, failing
// where anything stands (C11's exclusive mode).
FILE* fopen(const char* path, const char* mode);
size_t fwrite(const void* data, size_t size, size_t count, FILE* file);
size_t fread(void* data, size_t size, size_t count, FILE* file);
// Non-zero once a read on the file failed (as opposed to its end).
int ferror(FILE* file);
int fclose(FILE* file);
// A file that was not written whole is taken away again.
int remove(const char* path);
}
