// The machine's I/O ports, through the kernel's per-process I/O permission
// bitmap: after ioperm the process runs inb and outb itself, with no system
// call per access, which the bus timing needs.
#include <sys/io.h>

#include <cerrno>

#include "platform/linux/io_registers.h"

namespace realpc {
namespace {

class MachineRegisters final : public IoRegisters {
  public:
    int grant(std::uint16_t first, unsigned count) override {
        return ioperm(first, count, 1) == 0 ? 0 : errno;
    }
    std::uint8_t in(std::uint16_t port) override { return inb(port); }
    void out(std::uint16_t port, std::uint8_t value) override { outb(value, port); }
};

}  // namespace

IoRegisters& machine_registers() {
    static MachineRegisters registers;
    return registers;
}

}  // namespace realpc
