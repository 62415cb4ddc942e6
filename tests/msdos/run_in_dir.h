// Runs one of the programs (kestrel-sim, kestrel-com-sim) as a user does, in
// a directory of its own: arguments, keys on standard input, what it prints
// and the files it leaves.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/reference_tools.h"
#include "testkit/sigrok_decode.h"

namespace dostest {

struct Run {
    int status = -1;
    std::string out, err;
    std::vector<std::uint8_t> image;  // testdisk.d64, if the program made one
    bool made_image = false;
};

inline std::string sim_program() {
    return std::string(KESTREL_BINARY_DIR) + "/kestrel-sim";
}
inline std::string com_program() {
    return std::string(KESTREL_BINARY_DIR) + "/kestrel-com-sim";
}

// `args` goes through the shell as written. The program runs in a new
// directory, or in `cwd` when one is given.
inline Run run_in_dir(const std::string& program, const std::string& args,
                      const std::string& keys = "", const std::filesystem::path& cwd = {}) {
    reference::TempDir dir;
    const auto in = dir.path / "keys", out = dir.path / "out", err = dir.path / "err";
    reference::write_file(in, {keys.begin(), keys.end()});
    auto work = dir.path / "work";
    if (cwd.empty()) {
        std::filesystem::create_directory(work);
    } else {
        work = cwd;
    }
    const std::string cmd = "cd " + reference::quoted(work.string()) + " && " +
                            reference::quoted(program) + " " + args + " <" + in.string() + " >" +
                            out.string() + " 2>" + err.string();
    Run r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = sigrok::slurp(out.string());
    r.err = sigrok::slurp(err.string());
    const auto image = work / "testdisk.d64";
    r.made_image = std::filesystem::exists(image);
    if (r.made_image) r.image = reference::read_file(image);
    return r;
}

inline int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

}  // namespace dostest
