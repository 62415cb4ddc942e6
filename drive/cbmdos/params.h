// The parameters of the block commands (U1, B-R, B-P ...), read as the
// drive reads them.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace sim {

struct BlockParams {
    int count = 0;
    std::array<int, 4> values{};
};

// Numbers start after the ':' if the command has one, else at its fourth
// character. Space, ',' and $1D (cursor right) separate them. A number is a
// run of characters $30-$3F, each worth its low nibble (so ":;<=>?" count as
// 10-15), of which the last three digits count; the character that ends a
// number is skipped; any other character where a number should start ends
// the parameters. A fifth number is a syntax error: the result is empty.
// Numbers not given count as 0 (as measured: "U1 5" is 66 for track 0).
std::optional<BlockParams> parse_block_params(std::string_view command);

}  // namespace sim
