// Running Debian's independent D64 tools from tests: cc1541 makes disks,
// cbmconvert extracts files. A test that needs one of them, or sigrok-cli,
// starts with REQUIRE_REFERENCE_TOOL: it skips on a machine without the
// tool, but in CI (CI set, as CI sets it) it fails, so that a broken install
// cannot quietly drop the comparisons with independent tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace reference {

namespace fs = std::filesystem;

inline bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// CI=true (or any value but empty, 0 or false).
inline bool in_ci() {
    const char* ci = std::getenv("CI");
    if (!ci) return false;
    const std::string value = ci;
    return !value.empty() && value != "0" && value != "false";
}

#define REQUIRE_REFERENCE_TOOL(tool)                                                   \
    do {                                                                               \
        if (!::reference::have(tool)) {                                                \
            if (::reference::in_ci()) FAIL() << (tool) << " is not installed (in CI)"; \
            GTEST_SKIP() << (tool) << " is not installed";                             \
        }                                                                              \
    } while (0)

inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct TempDir {
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "kestrel_ref_XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

inline void write_file(const fs::path& p, const std::vector<std::uint8_t>& data) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline std::vector<std::uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct NewFile {
    std::string name;
    std::string flags;  // further cc1541 options for it
    std::size_t size;
};

// Files for a directory that shows every kind of line: names with blanks
// and shifted characters, every type, a locked and an unclosed file, a
// 16-character name, a big file.
inline std::vector<NewFile> varied_files() {
    return {
        {"hello world", "", 300},    {"#c1#c2#c3 shifted", "-T SEQ", 2}, {"user", "-T USR", 254},
        {"relative", "-T REL", 500}, {"deleted", "-T DEL", 20},          {"locked", "-P", 255},
        {"open", "-T SEQ -O", 600},  {"a sixteen chars!", "", 1},        {"big", "", 30000}};
}

// "file 0" to "file count-1" of 10 bytes each (cc1541: lower case is
// PETSCII capitals).
inline std::vector<NewFile> numbered_files(int count) {
    std::vector<NewFile> files;
    for (int i = 0; i < count; i++) files.push_back({"file " + std::to_string(i), "", 10});
    return files;
}

// A disk made by cc1541 in `dir`, holding `files` of patterned bytes.
inline fs::path make_cc1541_disk(const TempDir& dir, const std::string& disk_options,
                                 const std::vector<NewFile>& files) {
    std::string cmd = "cd " + quoted(dir.path.string()) + " && cc1541 -q " + disk_options;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string local = "in" + std::to_string(i) + ".bin";
        std::vector<std::uint8_t> data(files[i].size);
        for (std::size_t k = 0; k < data.size(); ++k) data[k] = std::uint8_t(k * 31 + i);
        write_file(dir.path / local, data);
        cmd += " " + files[i].flags + " -f " + quoted(files[i].name) + " -w " + local;
    }
    cmd += " disk.d64 >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return dir.path / "disk.d64";
}

// Extracts every file of `image` with cbmconvert into `out`; files are
// named as on the disk, with their type as extension.
inline void cbmconvert_extract(const fs::path& image, const fs::path& out) {
    fs::create_directory(out);
    run("cd " + quoted(out.string()) + " && cbmconvert -N -d " +
        quoted(fs::absolute(image).string()) + " 2>&1");
}

// The file cbmconvert extracted for the disk name `name`.
inline fs::path extracted_file(const fs::path& out, const std::string& name) {
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().stem() == name) return e.path();
    return {};
}

// What a 1541 sends for a file that holds `contents`: the same bytes,
// except that a one-byte file reads back as four (the byte, the block's
// link 00 02, the byte again), as the real drive was measured to do.
inline std::vector<std::uint8_t> as_the_drive_sends(std::vector<std::uint8_t> contents) {
    if (contents.size() == 1) contents = {contents[0], 0x00, 0x02, contents[0]};
    return contents;
}

}  // namespace reference
