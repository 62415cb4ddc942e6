// The bus trace of a short whole-disk read, decoded by sigrok: exactly the
// commands and bytes of the initialise, the two opens, three sectors and the
// two closes, with their ATN and EOI.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/disk_read.h"
#include "testkit/sigrok_decode.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

using sigrok::Decoded;

class ItemTrace : public frontend_test::FrontendTest {};

void add_atn(std::vector<Decoded>& bytes, std::initializer_list<std::uint8_t> commands) {
    for (std::uint8_t b : commands) bytes.push_back({b, true, false});
}
void add_data(std::vector<Decoded>& bytes, const std::string& data) {
    for (std::size_t i = 0; i < data.size(); i++)
        bytes.push_back({std::uint8_t(data[i]), false, i + 1 == data.size()});
}

TEST_F(ItemTrace, AShortDiskReadDecodesToItsExactCommandsAndBytes) {
    REQUIRE_REFERENCE_TOOL("sigrok-cli");
    sim::SimOptions options;
    options.trace_path = (dir_.path / "bus.vcd").string();
    start("", options);
    limit_block_nodes(3);  // three sectors, then the read stops
    free_chain(read_disk(8));
    std::string trace_error;
    ASSERT_TRUE(desk_->desk().finish(trace_error)) << trace_error;

    std::vector<Decoded> want;
    add_atn(want, {0x28, 0xFF});  // "I" on the command channel, borrowed as file 10
    add_data(want, "I");
    add_atn(want, {0x3F, 0x28, 0xEF, 0x3F});
    add_atn(want, {0x28, 0xF5});  // the buffer "#" on channel 5
    add_data(want, "#");
    add_atn(want, {0x3F});
    const auto image = sim::demo_disk_bytes();
    for (int s = 0; s < 3; s++) {
        add_atn(want, {0x28, 0x6F});
        add_data(want, "U1 5 0 1 " + std::to_string(s));
        add_atn(want, {0x3F, 0x48, 0x65});
        add_data(want, std::string(image.begin() + 256 * s, image.begin() + 256 * (s + 1)));
        add_atn(want, {0x5F});
        // The drive's message on the open command channel: was it the sector?
        add_atn(want, {0x48, 0x6F});
        add_data(want, "00, OK,00,00\r");
        add_atn(want, {0x5F});
    }
    add_atn(want, {0x28, 0xE5, 0x3F, 0x28, 0xEF, 0x3F});
    std::string error;
    const std::vector<Decoded> decoded = sigrok::decode(options.trace_path, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(decoded, want);
}

}  // namespace
