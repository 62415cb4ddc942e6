// "I0", the drive code uploaded and started, and its first "ready": how a
// test of the fast link gets the drive code running.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "busdriver/bus.h"
#include "kdisk/fast/fast_transfer.h"
#include "kdisk/fast/upload.h"

namespace test {

inline bool start_fast_code(std::uint8_t device) {
    send_drive_command(device, "I0");
    EXPECT_EQ(fast_upload(device), FU_OK);
    EXPECT_EQ(fast_start(device), FU_OK);
    ft_begin();
    const int16_t ready = ft_wait_ready();
    EXPECT_EQ(ready, FT_OK);
    return ready == FT_OK;
}

}  // namespace test
