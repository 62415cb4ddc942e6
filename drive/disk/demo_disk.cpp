#include "drive/disk/demo_disk.h"

#include <string_view>

#include "drive/disk/d64_writer.h"

namespace sim {

namespace {

// A program loaded at $0801: one BASIC line, 10 PRINT "...", then a body of
// bytes that tells by its values where in the file it is.
std::vector<std::uint8_t> program(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> data = {0x01, 0x08};
    const std::string_view text = "HELLO FROM KESTREL";
    const std::uint16_t next = std::uint16_t(0x0801 + 4 + 1 + 2 + text.size() + 1 + 1);
    data.push_back(std::uint8_t(next)), data.push_back(std::uint8_t(next >> 8));
    data.push_back(10), data.push_back(0);  // line 10
    data.push_back(0x99);                   // PRINT
    data.push_back('"');
    data.insert(data.end(), text.begin(), text.end());
    data.push_back('"');
    data.push_back(0);
    data.push_back(0), data.push_back(0);  // end of program
    for (std::size_t i = data.size(); i < size; ++i) data.push_back(std::uint8_t(i * 7 + seed));
    return data;
}

std::vector<std::uint8_t> text(std::string_view line, std::size_t lines) {
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i < lines; ++i) {
        data.insert(data.end(), line.begin(), line.end());
        data.push_back('0' + std::uint8_t(i % 10));
        data.push_back('\r');
    }
    return data;
}

}  // namespace

D64Image make_demo_disk() {
    D64Writer disk("KESTREL DEMO", "KD");
    disk.add_file("HELLO", file_prg, program(5 * 254 - 100, 1));
    disk.add_file("BIG PROGRAM", file_prg, program(40 * 254 + 17, 2));
    disk.add_file("README", file_seq, text("THIS DISK IS BUILT INTO THE SIMULATED DRIVE ", 12));
    disk.add_file("SETTINGS", file_usr, text("SPEED=", 3));
    disk.add_file("TINY", file_prg, std::vector<std::uint8_t>{0x00, 0xC0, 0x60});
    disk.add_file("LOCKED", file_prg | file_locked, program(2 * 254, 3));
    disk.add_file("OLD STUFF", file_del, text("SCRATCHED ONCE ", 2));
    // Left open by a save that never finished: its entry says 0 blocks.
    disk.add_file("UNCLOSED", file_seq & ~file_closed, text("HALF WRITTEN ", 4), 0);
    return disk.image();
}

std::vector<std::uint8_t> demo_disk_bytes() {
    return make_demo_disk().file_bytes();
}

}  // namespace sim
