// Names on both sides (POSIX form): what may go to the drive, the drive's
// pattern rules, the PC's name for a file from the disk; and the output
// file that appears only when whole.
#include "kdisk/file_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "kdisk/safe_file.h"
#include "tests/kdisk/kdisk_session.h"

namespace {

namespace fs = std::filesystem;
using kdisk_test::InTempDir;

// Every byte the drive reads as syntax in "0:" + name is refused; the
// pattern characters and the bytes of ordinary names are not.
TEST(DriveNames, SyntaxBytesAreRefusedPatternsAreNot) {
    // A null return means the name may go to the drive. Apart from the comma, colon, equals sign
    // and carriage return, length counts too: the empty name is refused, and so is the last one,
    // at 17 characters.
    for (const char* refused :
         {"", "A,S,W", "GAME,P", "0:GAME", "A=B", "GAME\r", ",", "SEVENTEEN CHARSXX"}) {
        EXPECT_NE(drive_name_problem(refused), nullptr) << refused;
    }
    // The 16-character name sits exactly on the limit and passes, one below the refused 17.
    // Quotes, a leading "@" and bytes above 0x7F pass as well.
    for (const char* taken : {"GAME", "*", "G?ME", "A*", "$", "#", "@GAME", "SIXTEEN CHARS XX",
                              "\"QUOTED\"", "\xC1\xC2"}) {
        EXPECT_EQ(drive_name_problem(taken), nullptr) << taken;
    }
}

TEST(DriveNames, PatternsMatchAsTheDrivesDo) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // "?" stands for exactly one character, so "GAME?" does not match "GAME" and "?*" does not
    // match an empty name. "*" ends the comparison: in "GA*X" the X is not looked at, and "GAME"
    // matches. A comma is compared like other characters here, although drive_name_problem refuses
    // it.
    const Case cases[] = {
        {"GAME", "GAME", true}, {"GAME", "GAMES", false}, {"GAMES", "GAME", false},
        {"G?ME", "GAME", true}, {"G?ME", "GME", false},   {"GAME?", "GAME", false},
        {"*", "ANY", true},     {"*", "", true},          {"GA*", "GA", true},
        {"GA*", "GAME", true},  {"GA*X", "GAME", true},   {"?*", "", false},
        {"", "", true},         {"A,B", "A,B", true},     {"A?B", "A,B", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drive_name_matches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(PcNames, LettersAndDigitsKeptTypeAsExtension) {
    struct Case {
        const char* name;
        const char* type;
        const char* pc;
    };
    // Each byte that is not kept becomes one "_", so "\xC1\xC2" gives two. A dot or hyphen is kept
    // except in first place: in ".." the first turns into "_", the second stays, and ".prg"
    // follows, giving "_..prg". The directory's marks "*" and "<" are dropped from the type, an
    // empty name becomes "_", and an empty type adds no dot.
    const Case cases[] = {
        {"GAME", "PRG", "GAME.prg"},
        {"HELLO WORLD", "SEQ", "HELLO_WORLD.seq"},
        {"UNCLOSED", "*SEQ", "UNCLOSED.seq"},
        {"LOCKED", "PRG<", "LOCKED.prg"},
        {"A/B\\C", "USR", "A_B_C.usr"},
        {"..", "PRG", "_..prg"},
        {".HIDDEN", "PRG", "_HIDDEN.prg"},
        {"-OPTION", "PRG", "_OPTION.prg"},
        {"V1.2-FINAL", "PRG", "V1.2-FINAL.prg"},
        {"\xC1\xC2", "PRG", "__.prg"},
        {"", "DEL", "_.del"},
        {"NOTYPE", "", "NOTYPE"},
    };
    for (const Case& c : cases) {
        char out[64];
        pc_name_for(c.name, c.type, out, sizeof out);
        EXPECT_STREQ(out, c.pc) << c.name;
    }
}

// Each test starts in an empty directory of its own, so relative names and listed() show just what
// that test made.
class SafeFile : public InTempDir {
  protected:
    static void write(const std::string& name, const std::string& text) {
        reference::write_file(name, {text.begin(), text.end()});
    }
    static std::string read(const std::string& name) {
        const auto bytes = reference::read_file(name);
        return {bytes.begin(), bytes.end()};
    }
};

TEST_F(SafeFile, TheFileAppearsOnlyWhenWhole) {
    write("out.prg", "older");
    safe_file f;
    ASSERT_TRUE(safe_file_begin(&f, "out.prg", false));
    ASSERT_TRUE(safe_file_write(&f, "new bytes", 9));
    EXPECT_EQ(read("out.prg"), "older");  // meanwhile the older file stands as it was
    ASSERT_TRUE(safe_file_commit(&f));
    EXPECT_EQ(read("out.prg"), "new bytes");
    // listed() also returns names that start with a dot, so a leftover .kdisk-00.tmp would show up
    // here.
    EXPECT_EQ(listed(), std::vector<std::string>{"out.prg"});  // no temporary file left

    // The same safe_file can be begun again after a commit. Abandoning it must drop the three
    // bytes and leave the committed contents in place.
    ASSERT_TRUE(safe_file_begin(&f, "out.prg", false));
    ASSERT_TRUE(safe_file_write(&f, "cut", 3));
    safe_file_abandon(&f);
    EXPECT_EQ(read("out.prg"), "new bytes");
    EXPECT_EQ(listed(), std::vector<std::string>{"out.prg"});
}

TEST_F(SafeFile, ATemporaryNameInUseIsPassedByNotWrittenInto) {
    write(".kdisk-00.tmp", "someone's");
    // The link dangles. A test for existence that follows links would take this name as free, and
    // opening it to create a file could then make "elsewhere".
    fs::create_symlink("elsewhere", ".kdisk-01.tmp");
    safe_file f;
    ASSERT_TRUE(safe_file_begin(&f, "out.prg", false));
    EXPECT_STREQ(f.temporary, ".kdisk-02.tmp");
    // Nothing was written, yet the commit must succeed: an empty output is valid.
    ASSERT_TRUE(safe_file_commit(&f));
    EXPECT_EQ(read(".kdisk-00.tmp"), "someone's");
    EXPECT_FALSE(fs::exists("elsewhere"));
}

TEST_F(SafeFile, TheTemporaryFileLiesInTheTargetsDirectory) {
    fs::create_directory("sub");
    safe_file f;
    ASSERT_TRUE(safe_file_begin(&f, "sub/out.prg", false));
    // Lying beside its target, the temporary file is on the same file system, which a POSIX rename
    // needs.
    EXPECT_STREQ(f.temporary, "sub/.kdisk-00.tmp");
    safe_file_abandon(&f);
    EXPECT_TRUE(fs::is_empty("sub"));
}

// A link, a device or a directory is no regular file: refused unless
// forced; forced, the bytes go where the link points or into the device.
TEST_F(SafeFile, WhatIsNoRegularFileNeedsForce) {
    write("target", "kept");
    fs::create_symlink("target", "link");
    fs::create_directory("dir");
    EXPECT_EQ(check_output_name("link", false), SAFE_FILE_NOT_REGULAR);
    EXPECT_EQ(check_output_name("/dev/null", false), SAFE_FILE_NOT_REGULAR);
    EXPECT_EQ(check_output_name("dir", false), SAFE_FILE_NOT_REGULAR);
    // Force does not help with a directory, unlike a link or a device.
    EXPECT_EQ(check_output_name("dir", true), SAFE_FILE_NOT_REGULAR);
    EXPECT_EQ(check_output_name("", false), SAFE_FILE_BAD_NAME);
    EXPECT_EQ(check_output_name("sub/", false), SAFE_FILE_BAD_NAME);
    EXPECT_EQ(check_output_name(std::string(300, 'x').c_str(), false), SAFE_FILE_BAD_NAME);
    safe_file f;
    EXPECT_FALSE(safe_file_begin(&f, "link", false));
    EXPECT_EQ(read("target"), "kept");

    // The link must still be a link after the commit: putting a new file in place of the name
    // would have replaced it and left "target" with its old bytes.
    ASSERT_TRUE(safe_file_begin(&f, "link", true));
    ASSERT_TRUE(safe_file_write(&f, "through", 7));
    ASSERT_TRUE(safe_file_commit(&f));
    EXPECT_TRUE(fs::is_symlink("link"));
    EXPECT_EQ(read("target"), "through");
    ASSERT_TRUE(safe_file_begin(&f, "/dev/null", true));
    ASSERT_TRUE(safe_file_commit(&f));
}

TEST_F(SafeFile, ADirectoryThatTakesNoFileFailsAtTheStart) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into any directory";
    fs::create_directory("locked");
    // Without write permission no new name can be made in the directory, so begin itself fails,
    // before there is output to lose.
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    safe_file f;
    EXPECT_FALSE(safe_file_begin(&f, "locked/out.prg", false));
    fs::permissions("locked", fs::perms::owner_all);
}

TEST(PartialNames, SayWhatTheyAre) {
    char out[64];
    // The suffix goes after the whole path, so the directory and the original extension both stay
    // readable.
    partial_name_for("disk.d64", out, sizeof out);
    EXPECT_STREQ(out, "disk.d64.part");
    partial_name_for("dir/GAME.prg", out, sizeof out);
    EXPECT_STREQ(out, "dir/GAME.prg.part");
}

}  // namespace
