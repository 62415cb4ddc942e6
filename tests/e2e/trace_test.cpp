// A bus trace of the message item, decoded by sigrok: exactly the bytes the
// driver sent and received, with their ATN and EOI.
#include <gtest/gtest.h>

#include "tests/e2e/run_program.h"

namespace {

using sigrok::Decoded;

TEST(Trace, MessageItemDecodesToItsExactBytes) {
    REQUIRE_REFERENCE_TOOL("sigrok-cli");
    reference::TempDir dir;
    const std::string vcd = (dir.path / "bus.vcd").string();
    const auto r = e2e::run("--trace " + vcd + " 1", "45");
    ASSERT_EQ(r.status, 0);
    std::string error;
    const std::vector<Decoded> decoded = sigrok::decode(vcd, error);
    EXPECT_EQ(error, "");
    std::vector<Decoded> want = {{0x48, true, false}, {0x6F, true, false}};
    const std::string message = "73,CBM DOS V2.6 1541,00,00\r";
    for (std::size_t i = 0; i < message.size(); i++) {
        want.push_back({std::uint8_t(message[i]), false, i + 1 == message.size()});
    }
    for (std::uint8_t b : {0x5F, 0x28, 0xEF, 0x3F}) want.push_back({b, true, false});
    EXPECT_EQ(decoded, want);
}

TEST(Trace, AnUnwritableTraceFileIsRefused) {
    const auto r = e2e::run("--trace /nonexistent/dir/bus.vcd 1", "5");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot write the trace file"), std::string::npos);
}

}  // namespace
