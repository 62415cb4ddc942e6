// A row of a read's fault table and how it is checked: kestrel-sim's
// options for the desk, the exit status, the line that says why, a bounded
// time, the older image untouched (or, for a read that ends well, the whole
// disk in its place); and once the fault is gone, the drive answers the
// next command.
#pragma once

#include "drive/disk/demo_disk.h"
#include "programs/sim-desk/sim_options.h"
#include "tests/kdisk_read/read_fixture.h"

namespace rescue {

struct FaultRow {
    std::vector<std::string> options;
    int status;
    const char* says;
    sim::Nanos within;
    bool fault_goes = true;  // clear_faults takes it away (not a missing or slow drive)
};

inline void expect_row_outcome(const FaultRow& row, const kdisk_options& read_options) {
    std::string name;
    for (const std::string& o : row.options) name += o + " ";
    SCOPED_TRACE(name);
    sim::SimOptions options;
    ASSERT_FALSE(sim::parse_sim_options(row.options, options));
    ReadDesk desk(options);
    const std::vector<std::uint8_t> older(512, 0x77);
    reference::write_file(desk.image_path(), older);
    const ReadRun r = desk.read(read_options);
    EXPECT_EQ(r.status, row.status) << r.text;
    EXPECT_NE(r.text.find(row.says), std::string::npos) << r.text;
    EXPECT_LE(r.took, row.within);
    if (row.status == 0) {
        EXPECT_TRUE(r.image == sim::demo_disk_bytes()) << "the image is the disk";
    } else {
        EXPECT_EQ(r.image, older);
    }
    EXPECT_EQ(r.files, std::vector<std::string>{"image.d64"});
    EXPECT_TRUE(desk.lines_released_keyboard_on());
    if (!row.fault_goes) return;

    // The next command: the drive's message (the rest of one that a fault
    // cut short, then a whole one).
    desk.desk().clear_faults();
    desk.machine().advance(3 * second);  // a drive switched on again tests itself
    char text[81];
    read_drive_status(8, text, sizeof text);
    EXPECT_FALSE(bus_failed(bus_status())) << "status " << int(bus_status());
    read_drive_status(8, text, sizeof text);
    EXPECT_FALSE(bus_failed(bus_status())) << "status " << int(bus_status());
    EXPECT_TRUE(text[0] >= '0' && text[0] <= '9' && text[2] == ',') << text;
}

}  // namespace rescue
