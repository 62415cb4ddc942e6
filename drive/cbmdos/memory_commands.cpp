// The memory commands on channel 15: M-W writes drive RAM, M-R reads any
// address, M-E runs code on the drive's CPU. Their parameters are taken
// from the command buffer in RAM ($0200 on), as the DOS takes them: bytes
// a short command did not send are whatever an earlier command left there.
#include "drive/cbmdos/dos1541.h"

namespace sim {

namespace {

namespace ram = board::ram;

constexpr std::uint16_t address_low = ram::command_buffer + 3;
constexpr std::uint16_t count_at = ram::command_buffer + 5;
constexpr std::uint16_t data_at = ram::command_buffer + 6;

}  // namespace

IdleResult Dos1541::memory_command(std::string_view cmd) {
    if (cmd.size() < 3 || cmd[1] != '-') {
        status_.set(DosCode::syntax_invalid_command);
        return {};
    }
    switch (cmd[2]) {
        case 'R':
            // Choice: without its address the command is refused.
            if (cmd.size() < 5) break;
            memory_read(cmd.size() > 5);
            return {};
        case 'W':
            memory_write();
            return {};
        case 'E': {
            // Measured: the message is OK before the code runs; extra bytes
            // are ignored.
            IdleResult r;
            r.run_code = true;
            r.code_address =
                std::uint16_t(board_.ram()[address_low] | board_.ram()[address_low + 1] << 8);
            return r;
        }
        default:
            break;
    }
    status_.set(DosCode::syntax_invalid_command);
    return {};
}

// "M-R" lo hi n: n bytes of drive memory (0 is 256), then a CR with EOI.
// Measured: reading on without a new command does not give the message;
// choice: it gives the same answer again.
void Dos1541::memory_read(bool counted) {
    const board::DriveRam& r = board_.ram();
    std::uint16_t address = std::uint16_t(r[address_low] | r[address_low + 1] << 8);
    // Choice: a count not given is 1.
    const int count = !counted ? 1 : r[count_at] ? r[count_at] : 256;
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i, ++address) bytes.push_back(board_.peek(address));
    bytes.push_back('\r');
    status_.answer(std::move(bytes));
}

// "M-W" lo hi n data: n bytes (0 writes one) from the command buffer.
// Choice: only RAM takes them; the chips' registers and ROM space do not.
void Dos1541::memory_write() {
    board::DriveRam& r = board_.ram();
    std::uint16_t address = std::uint16_t(r[address_low] | r[address_low + 1] << 8);
    const int count = r[count_at] ? r[count_at] : 1;
    for (int i = 0; i < count; ++i, ++address) {
        const std::uint8_t byte = r[std::size_t(data_at + i) % board::ram_size];
        if (address < board::ram_size) r[address] = byte;
    }
}

}  // namespace sim
