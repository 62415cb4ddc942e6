// Decoding a bus trace with sigrok's iec decoder, independently of our own
// code: each byte with its ATN flag (the trace's ATN level at the byte's last
// sample) and its EOI.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace sigrok {

struct Decoded {
    std::uint8_t value;
    bool atn;
    bool eoi;
    bool operator==(const Decoded& o) const {
        return value == o.value && atn == o.atn && eoi == o.eoi;
    }
};

inline std::ostream& operator<<(std::ostream& o, const Decoded& d) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", d.value);
    return o << (d.atn ? "ATN " : "") << hex << (d.eoi ? " EOI" : "");
}

inline bool available() {
    return std::system("command -v sigrok-cli >/dev/null 2>&1") == 0;
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The ATN level at every timestamp of the trace, in sample numbers: with
// compress=1 each distinct timestamp is one sample.
inline std::vector<bool> atn_by_sample(const std::string& vcd) {
    std::vector<bool> atn;
    bool level = true;
    std::istringstream in(vcd.substr(vcd.find("$enddefinitions")));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == '#') {
            atn.push_back(level);  // a new sample, ATN as it was until changed
            continue;
        }
        if (line.size() == 2 && line[1] == '!') {
            level = line[0] == '1';
            atn.back() = level;
        }
    }
    return atn;
}

// Runs sigrok-cli on `vcd`. Anything it prints on standard error (it exits 0
// even after a wrong option) lands in `error`.
inline std::vector<Decoded> decode(const std::string& vcd, std::string& error) {
    const std::string out = vcd + ".decoded";
    const std::string err = vcd + ".stderr";
    const std::string cmd = "sigrok-cli -I vcd:compress=1 -i '" + vcd +
                            "' -P iec:data=data:clk=clk:atn=atn -A iec=items:gpib:eoi"
                            " --protocol-decoder-samplenum >'" +
                            out + "' 2>'" + err + "'";
    std::vector<Decoded> decoded;
    if (std::system(cmd.c_str()) != 0) {
        error = "sigrok-cli failed: " + cmd;
        return decoded;
    }
    error = slurp(err);
    // Lines look like "123-456 iec-1: 28"; three per byte sharing one range:
    // the hex byte, its text, and "EOI" or a blank.
    const std::vector<bool> atn = atn_by_sample(slurp(vcd));
    std::map<std::string, std::vector<std::string>> by_range;
    std::vector<std::string> order;
    std::istringstream in(slurp(out));
    std::string line;
    while (std::getline(in, line)) {
        const auto sp = line.find(' ');
        const auto colon = line.find(": ");
        if (colon == std::string::npos) {
            error += "unexpected line: " + line + "\n";
            continue;
        }
        const std::string range = line.substr(0, sp);
        if (!by_range.count(range)) order.push_back(range);
        by_range[range].push_back(line.substr(colon + 2));
    }
    for (const std::string& range : order) {
        const auto& items = by_range[range];
        const unsigned long end = std::stoul(range.substr(range.find('-') + 1));
        if (end >= atn.size()) {
            error += "sample beyond the trace: " + range + "\n";
            continue;
        }
        const bool eoi = items.size() >= 3 && items[2].find("EOI") != std::string::npos;
        decoded.push_back({std::uint8_t(std::stoul(items[0], nullptr, 16)), !atn[end], eoi});
    }
    return decoded;
}

}  // namespace sigrok
