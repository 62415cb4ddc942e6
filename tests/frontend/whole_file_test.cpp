// Writing a file whole or not at all: what stands under the final name, and
// what is left in its directory, after each way a run can go.
#include "frontend/whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/reference_tools.h"

namespace {

namespace fs = std::filesystem;

struct WholeFile : ::testing::Test {
    reference::TempDir dir;
    std::string name = (dir.path / "image.d64").string();
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path))
            names.push_back(entry.path().filename());
        return names;
    }
    std::string content() const {
        const auto bytes = reference::read_file(name);
        return {bytes.begin(), bytes.end()};
    }
};

TEST_F(WholeFile, TheFinalNameChangesOnlyAtCommit) {
    reference::write_file(name, {'o', 'l', 'd'});
    whole_file f;
    ASSERT_TRUE(whole_file_begin(&f, name.c_str())) << f.reason;
    ASSERT_TRUE(whole_file_write(&f, "new ", 4));
    ASSERT_TRUE(whole_file_write(&f, "bytes", 5));
    EXPECT_EQ(content(), "old");
    EXPECT_EQ(files().size(), 2u);  // the old file and the new one beside it
    ASSERT_TRUE(whole_file_commit(&f)) << f.reason;
    EXPECT_EQ(content(), "new bytes");
    EXPECT_EQ(files(), std::vector<std::string>{"image.d64"});
}

TEST_F(WholeFile, AnAbandonedFileLeavesNothing) {
    reference::write_file(name, {'o', 'l', 'd'});
    whole_file f;
    ASSERT_TRUE(whole_file_begin(&f, name.c_str()));
    ASSERT_TRUE(whole_file_write(&f, "new", 3));
    whole_file_abandon(&f);
    EXPECT_EQ(content(), "old");
    EXPECT_EQ(files(), std::vector<std::string>{"image.d64"});
    EXPECT_FALSE(whole_file_commit(&f));  // nothing left to commit
    EXPECT_EQ(content(), "old");
}

// Two runs at once write a file each; the last one to commit stands, whole.
TEST_F(WholeFile, TwoRunsAtOnceDoNotMix) {
    whole_file a, b;
    ASSERT_TRUE(whole_file_begin(&a, name.c_str()));
    ASSERT_TRUE(whole_file_begin(&b, name.c_str()));
    EXPECT_STRNE(a.temporary, b.temporary);
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(whole_file_write(&a, "aaaa", 4));
        ASSERT_TRUE(whole_file_write(&b, "bb", 2));
    }
    ASSERT_TRUE(whole_file_commit(&a));
    EXPECT_EQ(content(), "aaaaaaaaaaaa");
    ASSERT_TRUE(whole_file_commit(&b));
    EXPECT_EQ(content(), "bbbbbb");
    EXPECT_EQ(files(), std::vector<std::string>{"image.d64"});
}

TEST_F(WholeFile, ADirectoryThatTakesNoFileIsSaidSoBeforeAnything) {
    whole_file f;
    EXPECT_TRUE(whole_file_can_be_made(&f, name.c_str()));
    EXPECT_TRUE(files().empty());
    const std::string nowhere = (dir.path / "missing" / "image.d64").string();
    EXPECT_FALSE(whole_file_can_be_made(&f, nowhere.c_str()));
    EXPECT_STREQ(f.reason, "No such file or directory");
    EXPECT_FALSE(whole_file_begin(&f, nowhere.c_str()));
    EXPECT_FALSE(whole_file_write(&f, "x", 1));
    EXPECT_TRUE(files().empty());
}

}  // namespace
