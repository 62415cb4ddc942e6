// The image writer on chains made by hand: lengths, the 683-node bound, no
// chain, and files that cannot be made or written whole.
#include "frontend/disk_image.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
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
};

TEST_F(WriteImage, WritesEachNodesLengthAndAtMost683Nodes) {
    struct Case {
        std::vector<int> lengths;
        std::size_t size;
    };
    for (const Case& c :
         {Case{{256, 0, 100}, 356}, Case{std::vector<int>(700, 1), 683}, Case{{0}, 0}}) {
        Chain chain(make_chain(c.lengths));
        write_image(chain.head, file().c_str());
        const auto bytes = reference::read_file(file());
        ASSERT_EQ(bytes.size(), c.size);
        // Every byte comes from the node it belongs to, in order.
        std::size_t at = 0;
        for (std::size_t node = 0; node < c.lengths.size() && at < bytes.size(); node++) {
            for (int i = 0; i < c.lengths[node]; i++) EXPECT_EQ(bytes[at++], node & 0xFF);
        }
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

TEST_F(WriteImage, NoChainMakesNoFileAndLeavesAnOldOneAlone) {
    write_image(nullptr, file().c_str());
    EXPECT_FALSE(fs::exists(file()));
    reference::write_file(file(), {1, 2, 3});
    write_image(nullptr, file().c_str());
    EXPECT_EQ(reference::read_file(file()), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(text(), "");
}

TEST_F(WriteImage, AFileThatCannotBeMadeIsReported) {
    Chain chain(make_chain({256}));
    const fs::path nowhere = dir_.path / "missing" / "testdisk.d64";
    write_image(chain.head, nowhere.c_str());
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_EQ(text(), "cannot write " + nowhere.string() + "\n");
}

TEST_F(WriteImage, AShortWriteIsReportedAndThePartialFileRemoved) {
    // A child whose files may not grow past 1,000 bytes writes 683 sectors.
    const fs::path path = file();
    const fs::path message = dir_.path / "message.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
        rlimit limit{1000, 1000};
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
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_FALSE(fs::exists(path));
    const auto shown = reference::read_file(message);
    EXPECT_EQ(std::string(shown.begin(), shown.end()), "cannot write " + path.string() + "\n");
}

}  // namespace
