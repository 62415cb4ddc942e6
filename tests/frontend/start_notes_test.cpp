// The platform's start-up notes as the program shows them: a refusal ends
// it before the bus is touched, a note stands right after the cleared
// screen, above the menu, once.
#include <string>

#include "frontend/kestrel.h"
#include "platform/sim/sim_platform.h"
#include "tests/frontend/frontend_fixture.h"

namespace frontend_test {
namespace {

class StartNotes : public FrontendTest {
  protected:
    void TearDown() override {
        sim::set_start_notes(nullptr, nullptr);
        FrontendTest::TearDown();
    }
    // KESTREL on LPT1, its keys at an end at once (the quit key).
    int run() {
        char name[] = "KESTREL", port[] = "1";
        char* argv[] = {name, port, nullptr};
        return kestrel_main(2, argv);
    }
};

TEST_F(StartNotes, ARefusalEndsTheProgramBeforeTheBus) {
    start();
    text();
    const auto accesses = machine().port_accesses();
    sim::set_start_notes("This PC cannot do it\n", "never shown\n");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(text(), "This PC cannot do it\n");
    EXPECT_EQ(machine().port_accesses(), accesses);
}

TEST_F(StartNotes, ANoteStandsAboveTheMenuOnce) {
    start();
    text();
    sim::set_start_notes(nullptr, "Note: something to know\n");
    EXPECT_EQ(run(), 0);
    const std::string out = text();
    EXPECT_EQ(out.rfind("Note: something to know\n\n1541 at LPT1 ($37a), Drive 8", 0), 0u) << out;
    EXPECT_EQ(out.find("something", 10), std::string::npos) << out;

    sim::set_start_notes(nullptr, nullptr);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(text().rfind("\n1541 at LPT1", 0), 0u);
}

}  // namespace
}  // namespace frontend_test
