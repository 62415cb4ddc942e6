/*
 * Judges by the first bracket in the file's first line; an empty file or a line without a bracket
 * also counts as no lockdown.
 */
#include "platform/linux/lockdown.h"

#include <cstdio>
#include <cstring>

namespace realpc {

bool kernel_locked_down(const std::string& lockdown_file) {
    std::FILE* file = std::fopen(lockdown_file.c_str(), "r");
    if (!file) return false;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read) return false;
    const char* open = std::strchr(line, '[');
    if (!open) return false;
    // For "none [integrity] confidentiality" the six characters compared are "[integ", so the
    // result is true.
    return std::strncmp(open, "[none]", 6) != 0;
}

}  // namespace realpc
