/*
 * Drives a simulated bus by hand and compares the trace it leaves on disk with the expected VCD
 * text. Sources pull and release lines while run_until moves the time on between changes. The file
 * is read back only after close() or the destructor has ended the trace, since the closing
 * timestamp is part of the expected text.
 */
#include "drive/bus/vcd_trace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace sim {
namespace {

std::string read_file(const std::string& path) {
    // Binary mode keeps line ends as written, so the comparison is exact.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string temp_path(const char* name) {
    return std::string(KESTREL_BINARY_DIR) + "/" + name;
}

TEST(VcdTrace, WritesEveryChangeAtItsLevelInTheDecodersSafeForm) {
    const std::string path = temp_path("vcd_trace_test.vcd");
    Bus bus;
    const int pc = bus.add_source();
    const int dev = bus.add_source();
    bus.pull(pc, Line::data, true);  // before the trace: an initial value of 0
    {
        VcdTrace trace(bus, path);
        ASSERT_TRUE(trace.ok());
        bus.run_until(1000);
        bus.pull(pc, Line::atn, true);
        bus.pull(pc, Line::clk, true);  // same instant: one timestamp
        bus.run_until(2000);
        bus.pull(dev, Line::data, true);  // wired AND: DATA already low, no change
        // The other source still holds DATA, so the level stays low and no #2000 appears; the line
        // rises only at 2500.
        bus.pull(pc, Line::data, false);
        bus.run_until(2500);
        bus.pull(dev, Line::data, false);  // now DATA rises
        bus.pull(pc, Line::reset, true);   // RESET is not traced
        bus.run_until(3000);
        // CLK has been low since 1000 and ends this instant low again, so #3000 is absent too.
        bus.pull(pc, Line::clk, false);  // a glitch within one instant: not written
        bus.pull(pc, Line::clk, true);
        bus.run_until(4000);
        bus.pull(pc, Line::atn, false);  // the last change
        EXPECT_TRUE(trace.close());
    }
    // The end stamp is one nanosecond past the last change, 4000 + 1, which gives the final level
    // a duration.
    EXPECT_EQ(read_file(path),
              "$timescale 1 ns $end\n"
              "$scope module bus $end\n"
              "$var wire 1 ! atn $end\n"
              "$var wire 1 \" clk $end\n"
              "$var wire 1 # data $end\n"
              "$upscope $end\n"
              "$enddefinitions $end\n"
              "#0\n1!\n1\"\n0#\n"
              "#1000\n0!\n0\"\n"
              "#2500\n1#\n"
              "#4000\n1!\n"
              "#4001\n");
}

TEST(VcdTrace, ChangesInTheStartingInstantJoinTheInitialValues) {
    const std::string path = temp_path("vcd_trace_zero.vcd");
    Bus bus;
    const int pc = bus.add_source();
    {
        VcdTrace trace(bus, path);
        bus.pull(pc, Line::clk, true);
    }  // closed by the destructor
    const std::string text = read_file(path);
    // CLK is pulled after the trace starts but still at time 0, so it shows as 0 in the #0 block
    // instead of as a second change there.
    EXPECT_NE(text.find("$enddefinitions $end\n#0\n1!\n0\"\n1#\n#1\n"), std::string::npos) << text;
}

TEST(VcdTrace, ReportsAFileThatCannotBeOpened) {
    Bus bus;
    VcdTrace trace(bus, "/nonexistent-dir/trace.vcd");
    EXPECT_FALSE(trace.ok());
    EXPECT_FALSE(trace.close());
    bus.pull(bus.add_source(), Line::atn, true);  // must not touch a file
}

}  // namespace
}  // namespace sim
