// The serial bus of the simulated desk: open-collector lines, each the wired
// AND of every source that drives it, and one timeline in nanoseconds on
// which the devices schedule what they do.
//
// Each source (the PC's parallel port, each device) keeps its own pulls; a
// line is low when any source pulls it. Attached devices are told only of
// resolved changes, at the instant they happen, and answer by scheduling
// their own changes later on the timeline (never in the same instant).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace sim {

using Nanos = std::uint64_t;
constexpr Nanos never = std::numeric_limits<Nanos>::max();

// Durations on the timeline are written with these.
constexpr Nanos operator""_us(unsigned long long v) {
    return Nanos(v) * 1000;
}
constexpr Nanos operator""_ms(unsigned long long v) {
    return Nanos(v) * 1'000'000;
}

// RESET is a bus line too: the cable ties the port's INIT pin to it.
enum class Line : std::uint8_t { atn = 0, clk = 1, data = 2, reset = 3 };
constexpr std::uint8_t line_bit(Line line) {
    return std::uint8_t(1u << unsigned(line));
}
constexpr std::uint8_t all_lines = 0x0F;

// Something that watches the resolved lines: a device, or a trace.
class BusListener {
  public:
    virtual ~BusListener() = default;
    // `levels` has a bit per line (see line_bit), set = high (released);
    // `changed` marks the lines whose level just changed.
    virtual void lines_changed(Nanos now, std::uint8_t levels, std::uint8_t changed) = 0;
};

class Bus {
  public:
    using EventId = std::uint64_t;

    // A new source of pulls, known by its index. It starts releasing all
    // lines. A removed source's lines are released and its index may be
    // given out again.
    int add_source();
    void remove_source(int source);
    // Listeners are told of every resolved change, in the order attached.
    void attach(BusListener* listener);
    void detach(BusListener* listener);

    // What `source` pulls (bits of line_bit) from now on, at the bus's now().
    void set_pulls(int source, std::uint8_t pulled);
    void pull(int source, Line line, bool pulled);
    std::uint8_t pulls(int source) const { return sources_[source]; }

    std::uint8_t levels() const { return levels_; }
    bool high(Line line) const { return (levels_ & line_bit(line)) != 0; }

    // The timeline. now() only moves forward, through run_until.
    Nanos now() const { return now_; }
    // Runs `action` at `when` (clamped to now() + 1 if earlier: nothing on
    // the bus answers in the same instant as what it answers).
    EventId schedule(Nanos when, std::function<void()> action);
    EventId schedule_in(Nanos delay, std::function<void()> action) {
        return schedule(now_ + (delay ? delay : 1), std::move(action));
    }
    void cancel(EventId id);
    // One wake-up kept outside the event heap, for a device that reschedules
    // itself on nearly every step (the drive's CPU): `wake` runs at `when`
    // (clamped as schedule clamps), taking its turn among events of the
    // same time in the order scheduled. A new wake-up replaces the old one.
    struct Waker {
        virtual void wake() = 0;

      protected:
        ~Waker() = default;
    };
    void wake_at(Nanos when, Waker* waker);
    void cancel_wake() {
        waker_ = nullptr;
        note_next_event();
    }
    // Time of the earliest pending event or wake-up, or `never`.
    Nanos next_event() const { return next_event_; }
    // Runs every event due at or before `t`, in time order (equal times in
    // the order scheduled), then sets now() to `t` (if `t` is later).
    void run_until(Nanos t);

  private:
    struct Event {
        Nanos when;
        EventId id;
        std::function<void()> action;
    };
    static bool later(const Event& a, const Event& b) {
        return a.when != b.when ? a.when > b.when : a.id > b.id;
    }
    void resolve();
    void note_next_event() {
        next_event_ = events_.empty() ? never : events_.front().when;
        if (waker_ && wake_when_ < next_event_) next_event_ = wake_when_;
    }

    // What the PC reads on every access: together, first.
    std::uint8_t levels_ = all_lines;
    Nanos next_event_ = never;  // events_.front().when, kept with the heap
    Nanos now_ = 0;

    std::vector<std::uint8_t> sources_;
    std::vector<bool> in_use_;
    std::vector<BusListener*> listeners_;
    EventId next_id_ = 1;
    std::vector<Event> events_;  // a heap ordered by `later`
    std::vector<EventId> cancelled_;
    Waker* waker_ = nullptr;
    Nanos wake_when_ = never;
    EventId wake_id_ = 0;
};

// A source owned by a device: its pulls go when the device goes.
class BusSource {
  public:
    explicit BusSource(Bus& bus) : bus_(bus), index_(bus.add_source()) {}
    ~BusSource() { bus_.remove_source(index_); }
    BusSource(const BusSource&) = delete;
    BusSource& operator=(const BusSource&) = delete;

    int index() const { return index_; }
    void set_pulls(std::uint8_t pulled) { bus_.set_pulls(index_, pulled); }
    void pull(Line line, bool pulled) { bus_.pull(index_, line, pulled); }

  private:
    Bus& bus_;
    int index_;
};

}  // namespace sim
