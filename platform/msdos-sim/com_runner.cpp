#include "platform/msdos-sim/com_runner.h"

#include <sys/stat.h>
#include <unicorn/unicorn.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace dosrun {

namespace {

constexpr std::uint32_t psp_segment = 0x1000;
constexpr std::uint32_t psp_linear = psp_segment * 16;
constexpr std::uint32_t memory_size = 1u << 20;
constexpr std::uint32_t bios_tick_count = 0x46C;  // 0040:006C, the timer interrupt's count

std::uint32_t hook_in(uc_engine*, std::uint32_t port, int size, void* runner) {
    return static_cast<ComRunner*>(runner)->port_read(port, size);
}
void hook_out(uc_engine*, std::uint32_t port, int size, std::uint32_t value, void* runner) {
    static_cast<ComRunner*>(runner)->port_write(port, size, value);
}
void hook_interrupt(uc_engine*, std::uint32_t number, void* runner) {
    static_cast<ComRunner*>(runner)->interrupt(number);
}
void check(uc_err err, const char* what) {
    if (err != UC_ERR_OK) throw std::runtime_error(std::string(what) + ": " + uc_strerror(err));
}

// A file name as DOS takes one in the current directory: 8.3, no path.
bool plain_dos_name(const std::string& name) {
    const auto dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    for (char c : base + ext) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    }
    return true;
}

// Anything at all under that name, a dangling link included.
bool host_entry_exists(const std::string& name) {
    struct stat st;
    return lstat(name.c_str(), &st) == 0;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

ComRunner::ComRunner(const RunnerConfig& config, sim::Machine& machine, host::Terminal& console)
    : config_(config), machine_(machine), console_(console) {
    check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc_), "uc_open");
    check(uc_mem_map(uc_, 0, memory_size, UC_PROT_ALL), "uc_mem_map");
}

ComRunner::~ComRunner() {
    for (auto& [handle, file] : files_) std::fclose(file);
    if (uc_) uc_close(uc_);
}

std::uint32_t ComRunner::reg(int id) {
    std::uint32_t value = 0;
    uc_reg_read(uc_, id, &value);
    return value;
}

void ComRunner::set_reg(int id, std::uint32_t value) {
    uc_reg_write(uc_, id, &value);
}

void ComRunner::set_carry(bool carry) {
    std::uint32_t flags = reg(UC_X86_REG_EFLAGS);
    flags = carry ? flags | 1u : flags & ~1u;
    set_reg(UC_X86_REG_EFLAGS, flags);
}

std::uint32_t ComRunner::linear(int segment_reg, std::uint32_t offset) {
    return (reg(segment_reg) & 0xFFFF) * 16 + (offset & 0xFFFF);
}

std::vector<std::uint8_t> ComRunner::read_memory(std::uint32_t address, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    if (size) check(uc_mem_read(uc_, address, bytes.data(), size), "uc_mem_read");
    return bytes;
}

void ComRunner::write_memory(std::uint32_t address, const void* data, std::size_t size) {
    check(uc_mem_write(uc_, address, data, size), "uc_mem_write");
}

std::string ComRunner::read_string(std::uint32_t address, char terminator, std::size_t limit) {
    std::string s;
    for (std::size_t i = 0; i < limit; i++) {
        char c;
        check(uc_mem_read(uc_, address + i, &c, 1), "uc_mem_read");
        if (c == terminator) return s;
        s += c;
    }
    return s;
}

RunResult ComRunner::run() {
    // The PSP: INT 20h at 0, the end of our memory at 2, the command tail at
    // 0x80 (length, text, CR) as COMMAND.COM leaves it.
    std::uint8_t psp[256] = {0xCD, 0x20};
    const std::uint32_t end_segment = psp_segment + config_.memory_kb * 64;
    psp[2] = std::uint8_t(end_segment);
    psp[3] = std::uint8_t(end_segment >> 8);
    std::string tail;
    for (const std::string& a : config_.args) {
        const bool quoted = config_.quote_blank_arguments && a.find(' ') != std::string::npos;
        tail += quoted ? " \"" + a + "\"" : " " + a;
    }
    if (tail.size() > 126) tail.resize(126);
    psp[0x80] = std::uint8_t(tail.size());
    std::memcpy(psp + 0x81, tail.data(), tail.size());
    psp[0x81 + tail.size()] = '\r';
    write_memory(psp_linear, psp, sizeof psp);

    std::vector<std::uint8_t> program = config_.program;
    if (config_.v86) {
        // Under a memory manager, SMSW shows PE set: SMSW r16 becomes MOV r16, 1.
        for (std::size_t i = 0; i + 2 < program.size(); i++) {
            if (program[i] == 0x0F && program[i + 1] == 0x01 && (program[i + 2] & 0xF8) == 0xE0) {
                const std::uint8_t r = program[i + 2] & 7;
                program[i] = std::uint8_t(0xB8 + r);
                program[i + 1] = 1;
                program[i + 2] = 0;
            }
        }
    }
    write_memory(psp_linear + 0x100, program.data(), program.size());

    // The BIOS data area: the LPT table and the screen's last row.
    for (int i = 0; i < 4; i++) {
        const std::uint16_t base = machine_.bios_word(std::uint16_t(8 + 2 * i));
        const std::uint8_t word[2] = {std::uint8_t(base), std::uint8_t(base >> 8)};
        write_memory(0x408 + 2 * i, word, 2);
    }
    const std::uint8_t last_row = 24;
    write_memory(0x484, &last_row, 1);
    keep_tick_count();

    for (int s : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS})
        set_reg(s, psp_segment);
    set_reg(UC_X86_REG_ESP, 0xFFFE);
    uc_hook in_hook, out_hook, int_hook;
    check(uc_hook_add(uc_, &in_hook, UC_HOOK_INSN, reinterpret_cast<void*>(hook_in), this, 1, 0,
                      UC_X86_INS_IN),
          "hook IN");
    check(uc_hook_add(uc_, &out_hook, UC_HOOK_INSN, reinterpret_cast<void*>(hook_out), this, 1, 0,
                      UC_X86_INS_OUT),
          "hook OUT");
    check(uc_hook_add(uc_, &int_hook, UC_HOOK_INTR, reinterpret_cast<void*>(hook_interrupt), this,
                      1, 0),
          "hook INT");

    const uc_err err = uc_emu_start(uc_, psp_linear + 0x100, memory_size,
                                    std::uint64_t(config_.wall_seconds * 1e6), 0);
    flush_output();
    if (err != UC_ERR_OK && result_.failure.empty()) {
        char where[64];
        std::snprintf(where, sizeof where, " at %04X:%04X", reg(UC_X86_REG_CS),
                      reg(UC_X86_REG_EIP));
        result_.failure = std::string("CPU fault: ") + uc_strerror(err) + where;
    }
    if (result_.exit_status < 0 && result_.failure.empty()) {
        result_.failure = "no exit within " + std::to_string(config_.wall_seconds) + " s";
    }
    return result_;
}

std::uint32_t ComRunner::port_read(std::uint32_t port, int size) {
    if (size != 1) {
        stop("IN of " + std::to_string(size) + " bytes");
        return 0xFF;
    }
    const std::uint8_t value = machine_.in(std::uint16_t(port));
    keep_tick_count();
    // A gated clock: the count never moves.
    return config_.dead_timer2 && port == 0x42 ? 0x00 : value;
}

void ComRunner::port_write(std::uint32_t port, int size, std::uint32_t value) {
    if (size != 1) {
        stop("OUT of " + std::to_string(size) + " bytes");
        return;
    }
    machine_.out(std::uint16_t(port), std::uint8_t(value));
    keep_tick_count();
}

// The BIOS's timer interrupt keeps its tick count at 0040:006C. Virtual time
// moves only with the program's port accesses, so the count is brought up to
// date after each one (memory is written only when it changed), and a read
// of it in between finds what the BIOS would have left there.
void ComRunner::keep_tick_count() {
    const std::uint32_t count = machine_.bios_word(0x6C) | std::uint32_t(machine_.bios_word(0x6E))
                                                               << 16;
    if (count == tick_count_) return;
    tick_count_ = count;
    const std::uint8_t bytes[4] = {std::uint8_t(count), std::uint8_t(count >> 8),
                                   std::uint8_t(count >> 16), std::uint8_t(count >> 24)};
    write_memory(bios_tick_count, bytes, sizeof bytes);
}

void ComRunner::interrupt(std::uint32_t number) {
    if (number == 0x21) {
        dos_service();
    } else if (number == 0x10) {
        video_service();
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "INT %02Xh", number);
        stop(std::string("unexpected ") + text);
    }
}

void ComRunner::stop(const std::string& why) {
    if (result_.failure.empty()) result_.failure = why;
    uc_emu_stop(uc_);
}

void ComRunner::console_output(const std::uint8_t* bytes, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; i++) {
        const char c = char(bytes[i]);
        if (pending_cr_) {
            pending_cr_ = false;
            if (c != '\n') text += '\r';
        }
        if (c == '\r') {
            pending_cr_ = true;
        } else {
            text += c;
        }
    }
    console_.print(text);
}

void ComRunner::flush_output() {
    if (pending_cr_) console_.print("\r");
    pending_cr_ = false;
}

void ComRunner::dos_service() {
    const std::uint32_t ax = reg(UC_X86_REG_AX);
    const std::uint8_t function = std::uint8_t(ax >> 8);
    const std::uint32_t dx = reg(UC_X86_REG_DX);
    // A file opened on the host becomes the program's next handle; null
    // gives the program DOS's `error` code.
    const auto give_handle = [this](std::FILE* file, std::uint32_t error) {
        if (!file) {
            set_reg(UC_X86_REG_AX, error);
            set_carry(true);
            return;
        }
        files_[next_handle_] = file;
        set_reg(UC_X86_REG_AX, next_handle_++);
        set_carry(false);
    };
    switch (function) {
        case 0x07: {  // key, no echo, no break check
            flush_output();
            set_reg(UC_X86_REG_AL, console_.read_key());
            return;
        }
        case 0x09: {  // text up to '$'
            const std::string text = read_string(linear(UC_X86_REG_DS, dx), '$', 4096);
            console_output(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            return;
        }
        case 0x25:  // set an interrupt vector: DOS puts 23h back at exit
            return;
        case 0x3C:    // create or truncate
        case 0x5B: {  // create a new file only
            const std::string name = read_string(linear(UC_X86_REG_DS, dx), '\0', 128);
            const bool only_new = function == 0x5B;
            if (only_new && plain_dos_name(name) && host_entry_exists(lower(name))) {
                set_reg(UC_X86_REG_AX, 80);  // file exists
                set_carry(true);
                return;
            }
            std::FILE* file = plain_dos_name(name)
                                  ? std::fopen(lower(name).c_str(), only_new ? "wbx" : "wb")
                                  : nullptr;
            // File exists, access denied (a directory that takes no file),
            // or path not found.
            give_handle(file, !plain_dos_name(name) ? 3 : errno == EEXIST ? 0x50 : 5);
            return;
        }
        case 0x3D: {  // open an existing file; only for reading (AL = 0)
            const std::string name = read_string(linear(UC_X86_REG_DS, dx), '\0', 128);
            give_handle((ax & 0xFF) == 0 && plain_dos_name(name)
                            ? std::fopen(lower(name).c_str(), "rb")
                            : nullptr,
                        2);  // file not found
            return;
        }
        case 0x3F: {  // read
            const auto it = files_.find(std::uint16_t(reg(UC_X86_REG_BX)));
            if (it == files_.end()) {
                set_reg(UC_X86_REG_AX, 6);
                set_carry(true);
                return;
            }
            std::vector<std::uint8_t> bytes(std::uint16_t(reg(UC_X86_REG_CX)));
            const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), it->second);
            write_memory(linear(UC_X86_REG_DS, dx), bytes.data(), got);
            set_reg(UC_X86_REG_AX, std::uint32_t(got));
            set_carry(false);
            return;
        }
        case 0x3E: {  // close
            const auto it = files_.find(std::uint16_t(reg(UC_X86_REG_BX)));
            if (it == files_.end()) {
                set_reg(UC_X86_REG_AX, 6);  // invalid handle
                set_carry(true);
                return;
            }
            const bool ok = std::fclose(it->second) == 0;
            files_.erase(it);
            if (!ok) set_reg(UC_X86_REG_AX, 0x1D);  // write fault: the data did not all go
            set_carry(!ok);
            return;
        }
        case 0x40: {  // write
            const std::uint16_t handle = std::uint16_t(reg(UC_X86_REG_BX));
            const std::uint16_t count = std::uint16_t(reg(UC_X86_REG_CX));
            const auto bytes = read_memory(linear(UC_X86_REG_DS, dx), count);
            if (handle == 2) {
                // Standard error stays apart from the output, as the host
                // programs keep it; what the program printed before it
                // shows first.
                flush_output();
                console_.flush();
                // DOS text ends lines with CR LF; a write never divides the pair.
                std::string text(bytes.begin(), bytes.end());
                for (auto at = text.find("\r\n"); at != std::string::npos;
                     at = text.find("\r\n", at))
                    text.erase(at, 1);
                std::fwrite(text.data(), 1, text.size(), stderr);
                std::fflush(stderr);
                set_reg(UC_X86_REG_AX, count);
                set_carry(false);
                return;
            }
            if (handle == 1) {
                console_output(bytes.data(), bytes.size());
                set_reg(UC_X86_REG_AX, count);
                set_carry(false);
                return;
            }
            const auto it = files_.find(handle);
            if (it == files_.end()) {
                set_reg(UC_X86_REG_AX, 6);
                set_carry(true);
                return;
            }
            set_reg(UC_X86_REG_AX, std::uint32_t(std::fwrite(bytes.data(), 1, count, it->second)));
            set_carry(false);
            return;
        }
        case 0x41: {  // delete
            const std::string name = read_string(linear(UC_X86_REG_DS, dx), '\0', 128);
            const bool ok = plain_dos_name(name) && std::remove(lower(name).c_str()) == 0;
            if (!ok) set_reg(UC_X86_REG_AX, 2);  // file not found
            set_carry(!ok);
            return;
        }
        case 0x43: {  // file attributes: only reading them
            const std::string name = read_string(linear(UC_X86_REG_DS, dx), '\0', 128);
            struct stat st;
            if (std::uint8_t(ax) != 0x00 || !plain_dos_name(name) ||
                lstat(lower(name).c_str(), &st) != 0) {
                set_reg(UC_X86_REG_AX, 2);  // file not found
                set_carry(true);
                return;
            }
            // DOS has no links and no special files: what is neither a file
            // nor a directory shows as a volume label, which is no file
            // either.
            const std::uint32_t attributes = S_ISREG(st.st_mode)   ? 0x20
                                             : S_ISDIR(st.st_mode) ? 0x10
                                                                   : 0x08;
            set_reg(UC_X86_REG_CX, attributes);
            set_carry(false);
            return;
        }
        case 0x56: {  // rename DS:DX to ES:DI, only to a free name
            const std::string from = read_string(linear(UC_X86_REG_DS, dx), '\0', 128);
            const std::string to =
                read_string(linear(UC_X86_REG_ES, reg(UC_X86_REG_DI)), '\0', 128);
            const bool ok = plain_dos_name(from) && plain_dos_name(to) &&
                            !host_entry_exists(lower(to)) &&
                            std::rename(lower(from).c_str(), lower(to).c_str()) == 0;
            if (!ok) set_reg(UC_X86_REG_AX, 5);  // access denied
            set_carry(!ok);
            return;
        }
        case 0x44: {  // IOCTL: standard input is the console, always ready
            const std::uint8_t sub = std::uint8_t(ax);
            const std::uint16_t handle = std::uint16_t(reg(UC_X86_REG_BX));
            if (sub == 0x00 && handle == 1 && !console_.output_is_terminal()) {
                set_reg(UC_X86_REG_DX, 0x0002);  // a file on drive C:
            } else if (sub == 0x00) {
                set_reg(UC_X86_REG_DX, 0x80D3);  // a device: console input and output
            } else if (sub == 0x06) {
                set_reg(UC_X86_REG_AL, 0xFF);
            } else {
                stop("unsupported IOCTL function");
                return;
            }
            set_carry(false);
            return;
        }
        case 0x4C:
            result_.exit_status = int(ax & 0xFF);
            uc_emu_stop(uc_);
            return;
        default: {
            char text[48];
            std::snprintf(text, sizeof text, "unsupported DOS function %02Xh", function);
            stop(text);
            return;
        }
    }
}

void ComRunner::video_service() {
    const std::uint8_t function = std::uint8_t(reg(UC_X86_REG_AX) >> 8);
    flush_output();
    switch (function) {
        case 0x0F:  // mode 3, 80 columns, page 0
            set_reg(UC_X86_REG_AX, 0x5003);
            set_reg(UC_X86_REG_BH, 0);
            return;
        case 0x02: {  // cursor to DH, DL
            const std::uint32_t dx = reg(UC_X86_REG_DX);
            console_.move_cursor(int(dx & 0xFF) + 1, int((dx >> 8) & 0xFF) + 1);
            return;
        }
        case 0x03: {  // cursor position and shape
            const auto& screen = console_.screen();
            set_reg(UC_X86_REG_DX,
                    std::uint32_t((screen.cursor_row() - 1) << 8 | (screen.cursor_column() - 1)));
            set_reg(UC_X86_REG_CX, 0x0607);
            return;
        }
        case 0x06: {  // scroll up; 0 lines over the whole screen blanks it
            const std::uint32_t ax = reg(UC_X86_REG_AX), cx = reg(UC_X86_REG_CX),
                                dx = reg(UC_X86_REG_DX);
            if ((ax & 0xFF) != 0 || (cx & 0xFFFF) != 0 || (dx & 0xFFFF) != 0x184F) {
                stop("scroll of part of the screen");
                return;
            }
            console_.clear();
            return;
        }
        default: {
            char text[48];
            std::snprintf(text, sizeof text, "unsupported video function %02Xh", function);
            stop(text);
            return;
        }
    }
}

}  // namespace dosrun
