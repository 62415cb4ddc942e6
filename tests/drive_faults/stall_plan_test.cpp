#include "platform/sim/stall_plan.h"

#include <gtest/gtest.h>

namespace {

TEST(StallPlan, StallsComeInTimeOrderEachOnce) {
    sim::StallPlan plan;
    EXPECT_EQ(plan.next_at(), sim::never);
    plan.add({300, 5});
    plan.add({100, 7});
    plan.add({100, 9});  // same moment: after the first given
    EXPECT_EQ(plan.next_at(), 100u);
    EXPECT_EQ(plan.take_due(99), 0u);
    EXPECT_EQ(plan.take_due(100), 7u);
    // The second one was due meanwhile: it follows at once.
    EXPECT_EQ(plan.take_due(107), 9u);
    EXPECT_EQ(plan.next_at(), 300u);
    EXPECT_EQ(plan.take_due(116), 0u);
    EXPECT_EQ(plan.take_due(1000), 5u);
    EXPECT_TRUE(plan.empty());
    EXPECT_EQ(plan.take_due(2000), 0u);
}

}  // namespace
