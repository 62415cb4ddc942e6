// What every fuzz target asserts besides the sanitizers: a broken promise
// aborts with its reason, so libFuzzer keeps the input as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "drive/cbmdos/status.h"

namespace fuzz {

inline void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// The drive's status message as the DOS builds it: "NN,TEXT,TT,SS" + CR,
// with NN the code it holds and TEXT that code's own text.
inline void require_status_message(const sim::StatusChannel& status) {
    const std::string& m = status.message();
    const auto digit = [&](std::size_t i) { return i < m.size() && m[i] >= '0' && m[i] <= '9'; };
    const int code = int(status.code());
    const std::string text(sim::dos_code_text(status.code()));
    const std::size_t tail = 3 + text.size();
    require(!text.empty(), "a status code without its text");
    require(m.size() == tail + 7, "status message of the wrong length");
    require(digit(0) && digit(1) && (m[0] - '0') * 10 + (m[1] - '0') == code,
            "status number is not the code held");
    require(m[2] == ',' && m.compare(3, text.size(), text) == 0, "status text");
    require(m[tail] == ',' && digit(tail + 1) && digit(tail + 2) && m[tail + 3] == ',' &&
                digit(tail + 4) && digit(tail + 5) && m[tail + 6] == '\r',
            "status track and sector");
}

}  // namespace fuzz
