// An independent decoder reads our bus trace: sigrok's iec decoder must find
// exactly the bytes that went over the wire, with their ATN and EOI.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "drive/drive1541.h"
#include "drive/scripted_device.h"
#include "drive/vcd_trace.h"
#include "tests/drive_engine/controller.h"
#include "tests/drive_engine/fake_dos.h"

namespace sim::test {
namespace {

struct Decoded {
    std::uint8_t value;
    bool atn;
    bool eoi;
    bool operator==(const Decoded& o) const {
        return value == o.value && atn == o.atn && eoi == o.eoi;
    }
};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The ATN level at every timestamp of the trace, in sample numbers: with
// compress=1 each distinct timestamp is one sample.
std::vector<bool> atn_by_sample(const std::string& vcd) {
    std::vector<bool> atn;
    bool level = true;
    std::istringstream in(vcd.substr(vcd.find("$enddefinitions")));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == '#') {
            atn.push_back(level);  // a new sample, ATN as it was until changed
            continue;
        }
        if (line.size() == 2 && line[1] == '!') {
            level = line[0] == '1';
            atn.back() = level;
        }
    }
    return atn;
}

TEST(SigrokDecode, TraceOfAListenAndATalkDecodesToTheExchangedBytes) {
    if (std::system("command -v sigrok-cli >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "sigrok-cli is not installed";
    }
    const std::string dir = KESTREL_BINARY_DIR;
    const std::string vcd = dir + "/sigrok_exchange.vcd";
    const std::string out = dir + "/sigrok_exchange.txt";
    const std::string err = dir + "/sigrok_exchange.err";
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
        ASSERT_TRUE(trace.close());
        sent = {{0x28, true, false}, {0x6F, true, false}, {'I', false, false}, {0x0D, false, true},
                {0x3F, true, false}, {0x48, true, false}, {0x6F, true, false}};
        for (std::size_t i = 0; i < dos.talk_data.size(); ++i) {
            sent.push_back({dos.talk_data[i], false, i + 1 == dos.talk_data.size()});
        }
        sent.push_back({0x5F, true, false});
    }
    const std::string cmd = "sigrok-cli -I vcd:compress=1 -i " + vcd +
                            " -P iec:data=data:clk=clk:atn=atn -A iec=items:gpib:eoi"
                            " --protocol-decoder-samplenum >" +
                            out + " 2>" + err;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(slurp(err), "");
    // Lines look like "123-456 iec-1: 28"; three per byte sharing one range:
    // the hex byte, its text, and "EOI" or a blank.
    const std::vector<bool> atn = atn_by_sample(slurp(vcd));
    std::map<std::string, std::vector<std::string>> by_range;
    std::vector<std::string> order;
    std::istringstream in(slurp(out));
    std::string line;
    while (std::getline(in, line)) {
        const auto sp = line.find(' ');
        const auto colon = line.find(": ");
        ASSERT_NE(colon, std::string::npos) << line;
        const std::string range = line.substr(0, sp);
        if (!by_range.count(range)) order.push_back(range);
        by_range[range].push_back(line.substr(colon + 2));
    }
    std::vector<Decoded> decoded;
    for (const std::string& range : order) {
        const auto& items = by_range[range];
        ASSERT_GE(items.size(), 1u);
        const unsigned long end = std::stoul(range.substr(range.find('-') + 1));
        ASSERT_LT(end, atn.size());
        const bool eoi = items.size() >= 3 && items[2].find("EOI") != std::string::npos;
        decoded.push_back({std::uint8_t(std::stoul(items[0], nullptr, 16)), !atn[end], eoi});
    }
    EXPECT_EQ(decoded, sent);
}

}  // namespace
}  // namespace sim::test
