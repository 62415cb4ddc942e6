#include "platform/linux/parport_list.h"

#include <cstdio>

namespace realpc {

std::uint16_t parse_base_addr(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) i++;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++, digits++) {
        value = value * 10 + std::uint32_t(text[i] - '0');
        if (value > 0xFFFC) return 0;  // the registers would run past the last port
    }
    // The number must end at a separator: "888x" is no address.
    const bool ends = i == text.size() || text[i] == '\t' || text[i] == ' ' || text[i] == '\n';
    if (digits == 0 || !ends) return 0;
    return std::uint16_t(value);
}

namespace {

// The first line of a small file, or "" when it cannot be read.
std::string first_line(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return "";
    char line[64];
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    return read ? std::string(line) : std::string();
}

}  // namespace

LptTable read_lpt_table(const std::string& dir) {
    LptTable table{};
    for (std::size_t n = 0; n < table.size(); n++) {
        table[n] = parse_base_addr(first_line(dir + "/parport" + std::to_string(n) + "/base-addr"));
    }
    return table;
}

}  // namespace realpc
