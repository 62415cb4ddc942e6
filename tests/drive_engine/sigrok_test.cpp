// An independent decoder reads our bus trace: sigrok's iec decoder must find
// exactly the bytes that went over the wire, with their ATN and EOI.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/bus/vcd_trace.h"
#include "drive/engine/drive1541.h"
#include "testkit/reference_tools.h"
#include "testkit/scripted_device.h"
#include "testkit/sigrok_decode.h"
#include "tests/drive_engine/controller.h"
#include "tests/drive_engine/fake_dos.h"

namespace sim::test {
namespace {

using sigrok::Decoded;

// Records one LISTEN and one TALK exchange between a scripted controller and the drive as a VCD
// file, then compares what sigrok-cli decodes from it with a list of bytes written out by hand.
// The bus, the trace and both ends live in an inner block; the path and the expected list outlive
// it for the decoding step.
TEST(SigrokDecode, TraceOfAListenAndATalkDecodesToTheExchangedBytes) {
    REQUIRE_REFERENCE_TOOL("sigrok-cli");
    const std::string dir = KESTREL_BINARY_DIR;
    const std::string vcd = dir + "/sigrok_exchange.vcd";
    std::vector<Decoded> sent;
    {
        Bus bus;
        FakeDos dos;
        dos.talk_data = {0x30, 0x30, 0x2C, 0x20, 0x4F, 0x4B, 0x0D};
        VcdTrace trace(bus, vcd);
        ASSERT_TRUE(trace.ok());
        Drive1541 drive(bus, dos, DriveConfig{8, TimingSetting::random(3), {}});
        Script pc;
        listen_sequence(pc, 8, 0x6F, {'I', 0x0D});
        pc.delay(1 * ms);
        talk_sequence(pc, 8, 0x6F);
        for (std::size_t i = 0; i < dos.talk_data.size(); ++i) pc.receive_byte();
        untalk(pc).mark(1);
        ScriptedDevice controller(bus, pc);
        bus.run_until(200 * ms);
        ASSERT_NE(controller.first_mark(1), never);
        // Closed before the decoder opens the file, so a failed write shows here and not as a
        // decoding mismatch.
        ASSERT_TRUE(trace.close());
        // Each entry is byte, ATN, EOI. 0x28 is LISTEN (0x20) plus device 8, 0x48 is TALK (0x40)
        // plus 8, 0x3F is UNLISTEN and the closing 0x5F is UNTALK.
        sent = {{0x28, true, false}, {0x6F, true, false}, {'I', false, false}, {0x0D, false, true},
                {0x3F, true, false}, {0x48, true, false}, {0x6F, true, false}};
        for (std::size_t i = 0; i < dos.talk_data.size(); ++i) {
            sent.push_back({dos.talk_data[i], false, i + 1 == dos.talk_data.size()});
        }
        sent.push_back({0x5F, true, false});
    }
    std::string error;
    const std::vector<Decoded> decoded = sigrok::decode(vcd, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(decoded, sent);
}

}  // namespace
}  // namespace sim::test
