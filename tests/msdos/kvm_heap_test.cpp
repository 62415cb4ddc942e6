// The heap past 64 KB on a CPU that enforces real-mode segment limits:
// under KVM an access beyond the limit faults, so the probe's chain of a
// whole disk's nodes only stands if the runtime lifted the limit.
#include <gtest/gtest.h>

#include <cstdlib>

#include "testkit/reference_tools.h"
#include "tests/msdos/kvm_real_mode.h"

namespace {

using kvmrun::run_com;

// Skips where KVM cannot run (no /dev/kvm); only there.
#define REQUIRE_KVM(result)                                                      \
    do {                                                                         \
        if (!(result).unavailable.empty()) GTEST_SKIP() << (result).unavailable; \
    } while (0)

std::vector<std::uint8_t> heap_probe() {
    return reference::read_file(KESTREL_BINARY_DIR "/HEAPPRB.COM");
}

// The check itself can fail: a 32-bit offset past 64 KB without the switch.
TEST(KvmHeap, TheCpuEnforcesTheSegmentLimit) {
    // mov ebx, 0x10000; mov al, [ebx]; mov ax, 4C00h; int 21h
    const std::vector<std::uint8_t> code = {0x66, 0xBB, 0x00, 0x00, 0x01, 0x00, 0x67,
                                            0x8A, 0x03, 0xB8, 0x00, 0x4C, 0xCD, 0x21};
    const auto r = run_com(code, 576);
    REQUIRE_KVM(r);
    EXPECT_EQ(r.fault, "interrupt or exception 13");  // #GP
    EXPECT_EQ(r.exit_status, -1);
}

TEST(KvmHeap, AWholeDiskChainLivesPast64KB) {
    const auto r = run_com(heap_probe(), 576);
    REQUIRE_KVM(r);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(r.exit_status, 0) << r.out;
    unsigned count = 0, again = 0, errors = 1;
    unsigned long highest = 0, highest_again = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "nodes %u, highest %lx, errors %u, again %u, highest %lx",
                          &count, &highest, &errors, &again, &highest_again),
              5)
        << r.out;
    EXPECT_EQ(count, 683u);
    EXPECT_EQ(errors, 0u);
    EXPECT_GT(highest, 0x20000ul);  // far past the program's own 64 KB
    EXPECT_EQ(again, count);
    EXPECT_EQ(highest_again, highest);  // the freed chain left one block again
    // The last node, written to a file from past 64 KB.
    ASSERT_EQ(r.files.count("probe.bin"), 1u);
    const auto& file = r.files.at("probe.bin");
    ASSERT_EQ(file.size(), 256u);
    for (int i = 0; i < 256; i++) EXPECT_EQ(file[i], std::uint8_t(682 * 7 + i)) << i;
}

// Short of memory, malloc says no and the program goes on: no fault.
TEST(KvmHeap, RunningShortOfMemoryIsNoFault) {
    const auto r = run_com(heap_probe(), 128);
    REQUIRE_KVM(r);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(r.exit_status, 1) << r.out;
    unsigned count = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "nodes %u,", &count), 1) << r.out;
    EXPECT_GT(count, 200u);
    EXPECT_LT(count, 683u);
}

}  // namespace
