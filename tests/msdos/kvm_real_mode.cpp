/*
 * Builds a 1 MB real-mode machine in KVM, loads a .COM behind a minimal PSP and runs it until it
 * exits or faults. Each interrupt lands on a HLT stub, which hands control back to the loop in
 * run_com; the loop turns the stub's address into a vector number and lets Session act on the
 * guest's registers and memory. The next KVM_RUN then continues at the stub's IRET. Setup failures
 * go to the result's unavailable field, failures of the running program to fault.
 */
#include "tests/msdos/kvm_real_mode.h"

#include <fcntl.h>
#include <linux/kvm.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvmrun {

namespace {

constexpr std::uint32_t memory_size = 1u << 20;
constexpr std::uint32_t psp_segment = 0x1000;
constexpr std::uint32_t stub_segment = 0xF000;  // vector n's stub at F000:n*4: HLT, IRET

void on_alarm(int) {}  // only there to make KVM_RUN return

// The -1 and null defaults mark what was not obtained, so the destructor also works after a setup
// that stopped halfway. It owns the descriptors and mappings: pass it by reference, since a copy
// would release them twice.
struct Vm {
    int kvm = -1, vm = -1, vcpu = -1;
    std::uint8_t* memory = nullptr;
    kvm_run* run = nullptr;
    std::size_t run_size = 0;
    ~Vm() {
        if (run) munmap(run, run_size);
        if (memory) munmap(memory, memory_size);
        for (int fd : {vcpu, vm, kvm})
            if (fd >= 0) close(fd);
    }
};

// Lives for a whole run, because the open handles must persist from one stop to the next.
class Session {
  public:
    Session(Vm& vm, KvmResult& result) : vm_(vm), result_(result) {}

    // Serves one stop at a stub; false when the run is over.
    bool serve(unsigned vector) {
        kvm_regs r;
        kvm_sregs s;
        ioctl(vm_.vcpu, KVM_GET_REGS, &r);
        ioctl(vm_.vcpu, KVM_GET_SREGS, &s);
        if (vector != 0x21) {
            result_.fault = "interrupt or exception " + std::to_string(vector);
            return false;
        }
        const std::uint8_t function = std::uint8_t(r.rax >> 8);
        // DS:DX as a linear address: with DS = 1000h and DX = 0200h it is 10200h, an index into
        // the guest's memory.
        const std::uint32_t dx = std::uint32_t(s.ds.base + (r.rdx & 0xFFFF));
        bool carry = false;
        switch (function) {
            case 0x09:
                for (std::uint32_t a = dx; a < memory_size && vm_.memory[a] != '$'; a++)
                    result_.out += char(vm_.memory[a]);
                break;
            // Setting a vector is accepted but changes nothing, so the table still points at the
            // stub.
            case 0x25:
                break;
            case 0x3C: {
                std::string name(reinterpret_cast<const char*>(vm_.memory + dx));
                handles_[next_handle_] = name;
                // Creating a name again empties its earlier contents. Handles start at 5 because
                // DOS reserves 0 to 4 for the standard devices.
                result_.files[name].clear();
                r.rax = next_handle_++;
                break;
            }
            case 0x3E:
                carry = handles_.erase(std::uint16_t(r.rbx)) == 0;
                break;
            case 0x40: {
                const std::uint16_t handle = std::uint16_t(r.rbx);
                const std::uint16_t count = std::uint16_t(r.rcx);
                const std::uint8_t* bytes = vm_.memory + dx;
                if (handle == 1) {
                    result_.out.append(reinterpret_cast<const char*>(bytes), count);
                } else if (handles_.count(handle)) {
                    auto& file = result_.files[handles_[handle]];
                    file.insert(file.end(), bytes, bytes + count);
                } else {
                    carry = true;
                }
                // AX returns the byte count, or DOS error 6 (invalid handle) with carry set;
                // handle 2 is refused this way too.
                r.rax = carry ? 6 : count;
                break;
            }
            case 0x4C:
                result_.exit_status = int(r.rax & 0xFF);
                return false;
            default:
                result_.fault = "DOS function " + std::to_string(function);
                return false;
        }
        // IRET takes FLAGS from the stack: the carry goes there.
        std::uint8_t* flags = vm_.memory + s.ss.base + ((r.rsp + 4) & 0xFFFF);
        // INT pushed FLAGS, CS and IP, so FLAGS lies at SP+4, and carry is its bit 0.
        flags[0] = std::uint8_t(carry ? flags[0] | 1 : flags[0] & ~1);
        ioctl(vm_.vcpu, KVM_SET_REGS, &r);
        return true;
    }

  private:
    Vm& vm_;
    KvmResult& result_;
    std::map<std::uint16_t, std::string> handles_;
    std::uint16_t next_handle_ = 5;
};

}  // namespace

KvmResult run_com(const std::vector<std::uint8_t>& program, unsigned memory_kb) {
    KvmResult result;
    Vm vm;
    vm.kvm = open("/dev/kvm", O_RDWR | O_CLOEXEC);
    if (vm.kvm < 0) {
        result.unavailable = std::string("/dev/kvm: ") + std::strerror(errno);
        return result;
    }
    vm.vm = ioctl(vm.kvm, KVM_CREATE_VM, 0);
    void* memory =
        mmap(nullptr, memory_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (vm.vm < 0 || memory == MAP_FAILED) {
        result.unavailable = "cannot create a virtual machine";
        return result;
    }
    vm.memory = static_cast<std::uint8_t*>(memory);
    kvm_userspace_memory_region region = {0, 0, 0, memory_size,
                                          reinterpret_cast<std::uint64_t>(memory)};
    vm.vcpu = ioctl(vm.vm, KVM_CREATE_VCPU, 0);
    const int run_size = ioctl(vm.kvm, KVM_GET_VCPU_MMAP_SIZE, 0);
    if (ioctl(vm.vm, KVM_SET_USER_MEMORY_REGION, &region) < 0 || vm.vcpu < 0 || run_size <= 0) {
        result.unavailable = "cannot set up a virtual CPU";
        return result;
    }
    vm.run_size = std::size_t(run_size);
    void* run = mmap(nullptr, vm.run_size, PROT_READ | PROT_WRITE, MAP_SHARED, vm.vcpu, 0);
    if (run == MAP_FAILED) {
        result.unavailable = "cannot map the virtual CPU";
        return result;
    }
    vm.run = static_cast<kvm_run*>(run);

    // Interrupt vectors, their stubs, the PSP and the program.
    for (unsigned n = 0; n < 256; n++) {
        // Offset first, then segment: vector 21h points to F000:0084.
        const std::uint16_t vector[2] = {std::uint16_t(n * 4), std::uint16_t(stub_segment)};
        std::memcpy(vm.memory + n * 4, vector, 4);
        vm.memory[stub_segment * 16 + n * 4] = 0xF4;      // HLT
        vm.memory[stub_segment * 16 + n * 4 + 1] = 0xCF;  // IRET
    }
    std::uint8_t* psp = vm.memory + psp_segment * 16;
    psp[0] = 0xCD;
    psp[1] = 0x20;
    // The first segment past the program's memory, which a .COM reads from its PSP: 576 KB gives
    // 1000h + 9000h = A000h. It only limits what the program is told; the guest always has 1 MB.
    const std::uint32_t end_segment = psp_segment + memory_kb * 64;
    psp[2] = std::uint8_t(end_segment);
    psp[3] = std::uint8_t(end_segment >> 8);
    psp[0x80] = 0;
    psp[0x81] = '\r';
    std::memcpy(psp + 0x100, program.data(), program.size());

    kvm_sregs s;
    ioctl(vm.vcpu, KVM_GET_SREGS, &s);
    s.cs.selector = psp_segment;
    s.cs.base = psp_segment * 16;
    // The copy keeps the 64 KB limit of the reset state, which is what makes accesses beyond it
    // fault.
    for (kvm_segment* seg : {&s.ds, &s.es, &s.ss, &s.fs, &s.gs}) {
        *seg = s.cs;
        seg->type = 3;  // read/write data, accessed
    }
    kvm_regs r = {};
    r.rip = 0x100;
    // The fresh mapping leaves a zero word here, so a plain RET goes to the INT 20h at PSP offset
    // 0 and is reported as a fault.
    r.rsp = 0xFFFE;
    r.rflags = 2;
    if (ioctl(vm.vcpu, KVM_SET_SREGS, &s) < 0 || ioctl(vm.vcpu, KVM_SET_REGS, &r) < 0) {
        result.unavailable = "cannot put the virtual CPU into real mode";
        return result;
    }

    // A program that loops without a stop would hold KVM_RUN forever.
    struct sigaction action = {};
    // Even an empty handler is needed: an ignored signal would not interrupt KVM_RUN, and the
    // default action would kill the test process.
    action.sa_handler = on_alarm;
    struct sigaction old_action;
    sigaction(SIGALRM, &action, &old_action);
    itimerval limit = {{0, 0}, {30, 0}};
    setitimer(ITIMER_REAL, &limit, nullptr);

    Session session(vm, result);
    for (;;) {
        if (ioctl(vm.vcpu, KVM_RUN, 0) < 0) {
            result.fault = errno == EINTR ? "no exit within 30 s" : std::strerror(errno);
            break;
        }
        if (vm.run->exit_reason != KVM_EXIT_HLT) {
            result.fault = "exit reason " + std::to_string(vm.run->exit_reason);
            break;
        }
        ioctl(vm.vcpu, KVM_GET_REGS, &r);
        ioctl(vm.vcpu, KVM_GET_SREGS, &s);
        // RIP is already past the HLT, so vector 21h stops at 85h and (133 - 1) / 4 gives 33. A
        // HLT in the program's own segment is refused here.
        if (s.cs.selector != stub_segment || r.rip == 0 || r.rip > 256 * 4) {
            result.fault = "HLT outside the stubs";
            break;
        }
        if (!session.serve(unsigned((r.rip - 1) / 4))) break;
    }
    // The timer is stopped before the old handler returns, so a late alarm cannot reach it.
    itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old_action, nullptr);
    return result;
}

}  // namespace kvmrun
