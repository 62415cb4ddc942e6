// The tree keeps its layers, and the check would see it if it did not: a
// small made-up tree with one bad include for each rule.
#include "tests/layout/include_layers.h"

#include <gtest/gtest.h>

namespace {

using layout::SourceFile;

TEST(IncludeLayers, TheTreeKeepsItsLayers) {
    const auto files = layout::read_tree(KESTREL_SOURCE_DIR);
    // The scan found the tree: a header of each layer is among the files.
    std::size_t known = 0;
    // A wrong root could give a list without violations and let the test pass on nothing. Paths in
    // the list are distinct, so five matches mean all five headers were found.
    for (const SourceFile& f : files) {
        for (const char* path :
             {"busdriver/bus.h", "platform/platform.h", "drive/bus/bus.h",
              "programs/sim-desk/sim_options.h", "tests/layout/include_layers.h"})
            known += f.path == path;
    }
    EXPECT_EQ(known, 5u);
    // One failure per violation, so a single run shows them all.
    for (const std::string& violation : layout::layer_violations(files)) ADD_FAILURE() << violation;
}

// A tree that keeps every rule, to which each case adds one include.
std::vector<SourceFile> sound_tree() {
    // Returned by value, so a case can change its copy without touching the next one. "stdint.h"
    // and "gtest/gtest.h" name no file of the list and are skipped; "lines.h" is found only beside
    // its includer.
    return {
        {"platform/platform.h", {"stdint.h"}},
        {"platform/sim/machine.h", {"drive/bus/bus.h", "platform/pc/pc_board.h"}},
        {"platform/pc/pc_board.h", {}},
        {"busdriver/bus.h", {"platform/platform.h"}},
        {"busdriver/lines.cpp", {"busdriver/bus.h", "lines.h"}},  // beside it
        {"busdriver/lines.h", {}},
        {"frontend/main.cpp", {"busdriver/bus.h", "platform/platform.h", "frontend/kestrel.h"}},
        {"frontend/kestrel.h", {}},
        {"kdisk/main.cpp", {"busdriver/bus.h", "frontend/kestrel.h"}},
        {"drive/bus/bus.h", {}},
        {"drive/engine/engine.h", {"drive/bus/bus.h"}},
        {"programs/kestrel-sim/main.cpp", {"frontend/kestrel.h", "platform/sim/machine.h"}},
        {"testkit/desk.h", {"platform/sim/machine.h", "busdriver/bus.h"}},
        {"tests/area/helper.h", {"testkit/desk.h"}},
        {"tests/area/a_test.cpp", {"tests/area/helper.h", "gtest/gtest.h"}},
        {"bench/a_bench.cpp", {"tests/area/helper.h"}},
        {"fuzz/a_fuzz.cpp", {"tests/area/helper.h"}},
    };
}

TEST(IncludeLayers, ASoundTreePasses) {
    EXPECT_EQ(layout::layer_violations(sound_tree()), std::vector<std::string>{});
}

// Breaks the sound tree one include at a time and checks that the message names both files and the
// right rule.
TEST(IncludeLayers, EachBadIncludeIsFound) {
    struct Case {
        const char* from;
        const char* include;
        const char* rule;  // a part of the one message expected
    };
    const Case cases[] = {
        {"busdriver/lines.cpp", "platform/sim/machine.h", "system code includes only itself"},
        {"frontend/main.cpp", "programs/kestrel-sim/main.cpp", "system code includes only itself"},
        {"kdisk/main.cpp", "testkit/desk.h", "system code includes only itself"},
        {"busdriver/lines.cpp", "frontend/kestrel.h", "the bus driver is below"},
        {"platform/sim/machine.h", "frontend/kestrel.h", "platform/ is below"},
        {"platform/pc/pc_board.h", "programs/kestrel-sim/main.cpp", "platform/ is below"},
        {"platform/platform.h", "kdisk/main.cpp", "platform/ is below"},
        {"drive/engine/engine.h", "platform/pc/pc_board.h", "drive/ reaches nothing"},
        {"drive/bus/bus.h", "busdriver/bus.h", "drive/ reaches nothing"},
        {"drive/engine/engine.h", "frontend/kestrel.h", "drive/ reaches nothing"},
        {"drive/engine/engine.h", "programs/kestrel-sim/main.cpp", "drive/ reaches nothing"},
        {"testkit/desk.h", "tests/area/helper.h", "only tests, benchmarks and fuzz"},
        {"programs/kestrel-sim/main.cpp", "tests/area/helper.h", "only tests, benchmarks and fuzz"},
    };
    for (const Case& c : cases) {
        auto tree = sound_tree();
        for (SourceFile& f : tree) {
            // If `from` is misspelt, no include is added, the tree stays sound and the size check
            // below fails, so a case cannot pass by accident.
            if (f.path == c.from) f.includes.push_back(c.include);
        }
        const auto found = layout::layer_violations(tree);
        // At least one and not exactly one, because a bad include can close a folder cycle too:
        // platform/platform.h including kdisk/main.cpp gives kdisk -> busdriver -> platform ->
        // kdisk. The rule's message still comes first.
        ASSERT_GE(found.size(), 1u) << c.from << " -> " << c.include;
        // rfind from position 0 is a prefix test. The cases write their includes from the top of
        // the tree, so the resolved path in the message equals the text of the case.
        EXPECT_EQ(found[0].rfind(std::string(c.from) + " includes " + c.include, 0), 0u)
            << found[0];
        EXPECT_NE(found[0].find(c.rule), std::string::npos) << found[0];
    }
}

TEST(IncludeLayers, ACycleBetweenFoldersIsFound) {
    auto tree = sound_tree();
    // Each include alone is allowed; together they close a loop of folders.
    tree.push_back({"drive/bus/trace.h", {"drive/engine/engine.h"}});
    const auto found = layout::layer_violations(tree);
    // The sound tree already has drive/engine including drive/bus, so the added file supplies just
    // the way back. No layer rule forbids it, which leaves the cycle as the one message.
    ASSERT_EQ(found.size(), 1u);
    // The walk reaches drive/bus from bench by way of tests/area, testkit and platform/sim, and
    // none of these may appear in the cycle's text.
    EXPECT_NE(found[0].find("drive/bus -> drive/engine -> drive/bus"), std::string::npos)
        << found[0];
    // Within one folder files may include each other.
    auto same_folder = sound_tree();
    // These paths are already in the tree. A second entry with the same path adds its includes to
    // those of the first, since paths are gathered in a set and each entry's includes are checked
    // in turn.
    same_folder.push_back({"busdriver/lines.h", {"busdriver/bus.h"}});
    same_folder.push_back({"busdriver/bus.h", {"busdriver/lines.h"}});
    EXPECT_EQ(layout::layer_violations(same_folder), std::vector<std::string>{});
}

}  // namespace
