// The image writer on chains made by hand: lengths, the 683-node bound, no
// sector, files that cannot be made or written whole, and symbolic links.
#include "frontend/disk_image.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/frontend/frontend_fixture.h"

namespace {

namespace fs = std::filesystem;
using frontend_test::Chain;

// Nodes of the given lengths, each filled with its index.
block_node* make_chain(const std::vector<int>& lengths) {
    block_node* first = nullptr;
    block_node** link = &first;
    for (std::size_t i = 0; i < lengths.size(); i++) {
        block_node* node = new_block_node();
        node->length = int16_t(lengths[i]);
        std::memset(node->data, int(i & 0xFF), sizeof node->data);
        *link = node;
        link = &node->next;
    }
    return first;
}

class WriteImage : public frontend_test::FrontendTest {
  protected:
    void SetUp() override { open_console(); }
    fs::path file() const { return dir_.path / "testdisk.d64"; }
    // The names in the test's directory, less the console's own file.
    std::vector<std::string> files_left() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.path))
            if (entry.path().filename() != "screen.txt") names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(WriteImage, WritesEachNodesLengthAndAtMost683Nodes) {
    struct Case {
        std::vector<int> lengths;
        std::size_t size;
    };
    for (const Case& c : {Case{{256, 0, 100}, 356}, Case{std::vector<int>(700, 1), 683}}) {
        Chain chain(make_chain(c.lengths));
        write_image(chain.head, file().c_str());
        const auto bytes = reference::read_file(file());
        ASSERT_EQ(bytes.size(), c.size);
        // Every byte comes from the node it belongs to, in order.
        std::size_t at = 0;
        for (std::size_t node = 0; node < c.lengths.size() && at < bytes.size(); node++) {
            for (int i = 0; i < c.lengths[node]; i++) EXPECT_EQ(bytes[at++], node & 0xFF);
        }
        // Nothing but the image is left behind.
        EXPECT_EQ(files_left(), std::vector<std::string>{"testdisk.d64"});
    }
    EXPECT_EQ(text(), "");
}

TEST_F(WriteImage, ASecondImageReplacesTheFirst) {
    Chain big(make_chain(std::vector<int>(10, 256)));
    Chain small(make_chain({256}));
    write_image(big.head, file().c_str());
    write_image(small.head, file().c_str());
    EXPECT_EQ(fs::file_size(file()), 256u);
}

// A read that got no sector (no chain, or nodes without bytes) is no image:
// an older one stays as it was, and none is made.
TEST_F(WriteImage, NoSectorMakesNoFileAndLeavesAnOldOneAlone) {
    for (const std::vector<int>& lengths : {std::vector<int>{}, {0}, {0, 0}}) {
        Chain chain(make_chain(lengths));
        write_image(chain.head, file().c_str());
        EXPECT_FALSE(fs::exists(file())) << lengths.size();
        reference::write_file(file(), {1, 2, 3});
        write_image(chain.head, file().c_str());
        EXPECT_EQ(reference::read_file(file()), (std::vector<std::uint8_t>{1, 2, 3}));
        fs::remove(file());
    }
    EXPECT_EQ(text(), "");
}

TEST_F(WriteImage, AFileThatCannotBeMadeIsReportedWithItsReason) {
    Chain chain(make_chain({256}));
    const fs::path nowhere = dir_.path / "missing" / "testdisk.d64";
    write_image(chain.head, nowhere.c_str());
    EXPECT_FALSE(fs::exists(nowhere));
    std::string shown = text();  // a long name wraps at the screen's 80 columns
    std::erase(shown, '\n');
    EXPECT_EQ(shown, "cannot write " + nowhere.string() + ": No such file or directory");
}

// A child whose files may not grow past 100,000 bytes writes 683 sectors:
// the write fails (it is not ended by SIGXFSZ), is reported with the
// system's reason, and the older image stays whole, with nothing else left.
TEST_F(WriteImage, AWriteThatFailsKeepsTheOlderImage) {
    const fs::path path = file();
    const std::vector<std::uint8_t> older(174848, 0x5A);
    reference::write_file(path, older);
    const fs::path message = dir_.path / "screen.txt";
    host::close_program_console();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const int out = open(message.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        host::replace_program_console(open("/dev/null", O_RDONLY), out);
        block_node* chain = make_chain(std::vector<int>(683, 256));
        write_image(chain, path.c_str());
        host::close_program_console();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(reference::read_file(path), older);
    EXPECT_EQ(files_left(), std::vector<std::string>{"testdisk.d64"});
    const auto shown = reference::read_file(message);
    EXPECT_EQ(std::string(shown.begin(), shown.end()),
              "cannot write " + path.string() + ": File too large\n");
}

// The image takes the name's place: a symbolic link of that name is
// replaced itself, and the file it points to (or would make) is untouched.
TEST_F(WriteImage, ASymbolicLinkIsReplacedNotWrittenThrough) {
    const fs::path target = dir_.path / "p.txt";
    reference::write_file(target, {'k', 'e', 'e', 'p'});
    for (const fs::path& to : {target, dir_.path / "gone" / "q.txt", dir_.path / "r.txt"}) {
        fs::create_symlink(to, file());
        Chain chain(make_chain({256}));
        write_image(chain.head, file().c_str());
        EXPECT_FALSE(fs::is_symlink(file())) << to;
        EXPECT_EQ(fs::file_size(file()), 256u) << to;
        fs::remove(file());
    }
    EXPECT_EQ(reference::read_file(target), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(files_left(), std::vector<std::string>{"p.txt"});
    EXPECT_EQ(text(), "");
}

}  // namespace
