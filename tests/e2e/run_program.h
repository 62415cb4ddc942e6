// Runs kestrel-sim as a user does: arguments, keys on standard input, and
// what it prints on standard output and standard error.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testkit/reference_tools.h"
#include "testkit/sigrok_decode.h"

namespace e2e {

struct Run {
    int status = -1;
    std::string out, err;
};

inline std::string program() {
    return std::string(KESTREL_BINARY_DIR) + "/kestrel-sim";
}

// A run that has not ended after this long has hung: it is killed, and its
// status is that of timeout(1), 124 (137 if it had to be killed hard).
constexpr int time_limit_s = 120;

inline std::string time_limited(const std::string& command) {
    return "timeout -k 5 " + std::to_string(time_limit_s) + " " + command;
}

// `args` is passed through the shell as written (quote what needs it). The
// program runs in `cwd` if one is given (where it writes "testdisk.d64").
inline Run run(const std::string& args, const std::string& keys = "",
               const std::filesystem::path& cwd = {}) {
    reference::TempDir dir;
    const auto in = dir.path / "in", out = dir.path / "out", err = dir.path / "err";
    reference::write_file(in, {keys.begin(), keys.end()});
    const std::string cd = cwd.empty() ? "" : "cd " + reference::quoted(cwd.string()) + " && ";
    const std::string cmd = cd + time_limited(reference::quoted(program())) + " " + args + " <" +
                            in.string() + " >" + out.string() + " 2>" + err.string();
    Run r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = sigrok::slurp(out.string());
    r.err = sigrok::slurp(err.string());
    return r;
}

inline int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

}  // namespace e2e
