#include "drive/faults/line_glitches.h"

#include "drive/faults/fault_text.h"

namespace sim {

std::optional<GlitchSetting> parse_glitch(std::string_view text) {
    const auto first = text.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = text.find(':', first + 1);
    const auto line = parse_line_name(text.substr(0, first));
    const auto rate = parse_count(text.substr(first + 1, second - first - 1), 1, glitch_max_rate);
    std::optional<std::uint64_t> seed = 1;
    if (second != std::string_view::npos)
        seed = parse_count(text.substr(second + 1), 0, UINT64_MAX);
    if (!line || !rate || !seed) return std::nullopt;
    return GlitchSetting{*line, std::uint32_t(*rate), *seed};
}

LineGlitches::LineGlitches(Bus& bus, const GlitchSetting& setting)
    : bus_(bus),
      setting_(setting),
      source_(bus.add_source()),
      random_(setting.seed),
      mean_gap_(setting.per_second ? 1'000'000'000 / setting.per_second : 0) {
    if (mean_gap_) schedule_pulse(random_in(1, 2 * mean_gap_));
}

LineGlitches::~LineGlitches() {
    if (next_) bus_.cancel(next_);
}

void LineGlitches::schedule_pulse(Nanos after) {
    next_ = bus_.schedule_in(after, [this] {
        // Gaps uniform in (0, 2 * mean]: the mean rate, from integers only.
        const Nanos width = random_in(glitch_min_ns, glitch_max_ns);
        ++pulses_;
        bus_.pull(source_, setting_.line, true);
        next_ = bus_.schedule_in(width, [this, width] {
            bus_.pull(source_, setting_.line, false);
            const Nanos gap = random_in(1, 2 * mean_gap_);
            schedule_pulse(gap > width ? gap - width : 1);
        });
    });
}

void LineGlitches::stop() {
    if (next_) bus_.cancel(next_);
    next_ = 0;
    bus_.set_pulls(source_, 0);
}

}  // namespace sim
