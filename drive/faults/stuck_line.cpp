#include "drive/faults/stuck_line.h"

#include "drive/faults/fault_text.h"

namespace sim {

std::optional<StuckSetting> parse_stuck(std::string_view text) {
    const auto line = parse_line_name(text);
    if (!line) return std::nullopt;
    return StuckSetting{*line, 0};
}

std::optional<StuckSetting> parse_stuck_at(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto line = parse_line_name(text.substr(0, colon));
    const auto ms = parse_count(text.substr(colon + 1), 0, max_fault_ms);
    if (!line || !ms) return std::nullopt;
    return StuckSetting{*line, *ms * ns_per_ms};
}

StuckLine::StuckLine(Bus& bus, const StuckSetting& setting)
    : bus_(bus), setting_(setting), source_(bus.add_source()) {
    if (setting_.from <= bus_.now()) {
        bus_.pull(source_, setting_.line, true);
    } else {
        start_ = bus_.schedule(setting_.from, [this] {
            start_ = 0;
            bus_.pull(source_, setting_.line, true);
        });
    }
}

StuckLine::~StuckLine() {
    if (start_) bus_.cancel(start_);
}

void StuckLine::remove() {
    if (start_) bus_.cancel(start_);
    start_ = 0;
    bus_.set_pulls(source_, 0);
}

}  // namespace sim
