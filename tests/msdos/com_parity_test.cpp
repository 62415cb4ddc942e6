// KESTREL.COM against kestrel-sim: the same command line and keys on the same
// simulated PC and drive must give the same text, exit status and image.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/msdos/run_in_dir.h"

namespace {

using dostest::com_program;
using dostest::run_in_dir;
using dostest::sim_program;

struct Scenario {
    const char* args;
    const char* keys;
};

// The banner's time-out count with the number cut out, and the number.
std::string without_timeouts(const std::string& text, std::vector<long>& counts) {
    const std::string label = "TimeOut ";
    std::string rest;
    std::size_t from = 0;
    for (auto at = text.find(label); at != std::string::npos; at = text.find(label, from)) {
        std::size_t end = at + label.size();
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') end++;
        counts.push_back(std::strtol(text.c_str() + at + label.size(), nullptr, 10));
        rest.append(text, from, at - from);
        rest += label;
        rest += 'N';
        from = end;
    }
    return rest + text.substr(from);
}

// The .COM checks timer channel 2 before its first port access; those
// accesses move the timer's phase at the calibration, which may then count
// one pass (2) more or less when an access is not a whole number of ticks.
void expect_same(const std::string& args, const std::string& keys, long timeout_slack = 0) {
    const auto sim = run_in_dir(sim_program(), args, keys);
    const auto com = run_in_dir(com_program(), args, keys);
    const std::string what = "args '" + args + "', keys '" + keys + "'";
    EXPECT_EQ(com.err, "") << what;
    if (timeout_slack == 0) {
        EXPECT_EQ(com.out, sim.out) << what;
    } else {
        std::vector<long> sim_counts, com_counts;
        EXPECT_EQ(without_timeouts(com.out, com_counts), without_timeouts(sim.out, sim_counts));
        ASSERT_EQ(com_counts.size(), sim_counts.size()) << what;
        for (std::size_t i = 0; i < com_counts.size(); i++)
            EXPECT_NEAR(com_counts[i], sim_counts[i], timeout_slack) << what;
    }
    EXPECT_EQ(com.status, sim.status) << what;
    EXPECT_EQ(com.made_image, sim.made_image) << what;
    EXPECT_TRUE(com.image == sim.image) << what << ": the images differ";
}

TEST(ComParity, CommandLineUsageAndRefusals) {
    for (Scenario s :
         {Scenario{"", ""}, Scenario{"1 7", "5"}, Scenario{"1 12 5", "5"}, Scenario{"1 abc", "5"},
          Scenario{"1 -- -8", "5"}, Scenario{"1 8 2", "5"}, Scenario{"-- 1 9 -1", "5"},
          Scenario{"9", "5"}, Scenario{"0", "5"}, Scenario{"x", "5"}}) {
        expect_same(s.args, s.keys);
    }
}

TEST(ComParity, BannerFromTheArgumentsAndTheBiosTable) {
    for (Scenario s :
         {Scenario{"1", "5"}, Scenario{"12", "5"}, Scenario{"1 8x", "5"}, Scenario{"1 +9", "5"},
          Scenario{"1 65544", "5"}, Scenario{"1 -- -65525", "5"}, Scenario{"1 8 1 extra", "5"},
          Scenario{"--lpt 2=0x278 2 9 0", "5"}, Scenario{"2", "5"}, Scenario{"3", "5"}}) {
        expect_same(s.args, s.keys);
    }
    expect_same("--io-ns 500 1", "45", 2);
    expect_same("--io-ns 3000 1", "45", 2);
}

TEST(ComParity, MessageItemAndMenuKeys) {
    for (Scenario s :
         {Scenario{"1", "445"}, Scenario{"1", "x5"}, Scenario{"1", "\x1b[A5"},
          Scenario{"1", "\x1bOP5"}, Scenario{"1", ""}, Scenario{"1", "9"},
          Scenario{"--no-drive 1", "4x5"}, Scenario{"--cable-wiring 0 1 8 1", "45"},
          Scenario{"--cable-wiring 0 1 8 0", "45"}, Scenario{"--drive-device 9 1 9", "45"},
          Scenario{"--drive-timing slow 1", "45"}, Scenario{"--irq-us 50 1", "45"},
          Scenario{"--power-on-at 500 1", "445"}}) {
        expect_same(s.args, s.keys);
    }
}

}  // namespace
