/*
 * Resolves the pulls of all sources into line levels and runs the timeline on which devices act. A
 * change of pulls reaches the listeners synchronously, before set_pulls() returns. Timed work
 * waits in a heap of events plus one wake-up slot; both draw ids from next_id_, which settles the
 * order at equal times. run_until() takes whichever is due first and moves now_ to its time before
 * calling it, so work added by a callback can still run in the same call.
 */
#include "drive/bus/bus.h"

#include <algorithm>
#include <utility>

namespace sim {

int Bus::add_source() {
    for (std::size_t i = 0; i < in_use_.size(); ++i) {
        if (!in_use_[i]) {
            in_use_[i] = true;
            return int(i);
        }
    }
    sources_.push_back(0);
    in_use_.push_back(true);
    return int(sources_.size()) - 1;
}

// Releasing first lets listeners see the lines rise. The slot stays in place so that the other
// sources keep their indices.
void Bus::remove_source(int source) {
    set_pulls(source, 0);
    in_use_[std::size_t(source)] = false;
}

void Bus::attach(BusListener* listener) {
    listeners_.push_back(listener);
}

void Bus::detach(BusListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void Bus::set_pulls(int source, std::uint8_t pulled) {
    pulled &= all_lines;
    if (sources_[source] == pulled) return;
    sources_[source] = pulled;
    resolve();
}

void Bus::pull(int source, Line line, bool pulled) {
    std::uint8_t p = sources_[source];
    p = pulled ? std::uint8_t(p | line_bit(line)) : std::uint8_t(p & ~line_bit(line));
    set_pulls(source, p);
}

void Bus::resolve() {
    std::uint8_t pulled = 0;
    for (std::uint8_t s : sources_) pulled |= s;
    const std::uint8_t levels = std::uint8_t(all_lines & ~pulled);
    const std::uint8_t changed = std::uint8_t(levels ^ levels_);
    if (!changed) return;
    // Stored before the callbacks, so that a listener that changes its pulls is resolved against
    // the new levels.
    levels_ = levels;
    // A listener may detach or change lines from its callback; walk a copy,
    // on the stack for as many listeners as a desk has.
    constexpr std::size_t few = 8;
    if (listeners_.size() <= few) {
        BusListener* listeners[few];
        const std::size_t n = listeners_.size();
        std::copy(listeners_.begin(), listeners_.end(), listeners);
        for (std::size_t i = 0; i < n; ++i) listeners[i]->lines_changed(now_, levels, changed);
        return;
    }
    const std::vector<BusListener*> listeners = listeners_;
    for (BusListener* l : listeners) l->lines_changed(now_, levels, changed);
}

Bus::EventId Bus::schedule(Nanos when, std::function<void()> action) {
    if (when <= now_) when = now_ + 1;
    const EventId id = next_id_++;
    events_.push_back(Event{when, id, std::move(action)});
    std::push_heap(events_.begin(), events_.end(), later);
    note_next_event();
    return id;
}

// Only marks the event: run_until() drops it when popped, and until then its time still counts in
// next_event(). An id no longer in the heap is ignored.
void Bus::cancel(EventId id) {
    for (const Event& e : events_) {
        if (e.id == id) {
            cancelled_.push_back(id);
            return;
        }
    }
}

void Bus::wake_at(Nanos when, Waker* waker) {
    if (when <= now_) when = now_ + 1;
    waker_ = waker;
    wake_when_ = when;
    wake_id_ = next_id_++;
    note_next_event();
}

void Bus::run_until(Nanos t) {
    for (;;) {
        const bool event_due = !events_.empty() && events_.front().when <= t;
        // On a tie the lower id goes first: a wake-up with id 5 at 500 ns runs before an event
        // with id 7 at 500 ns.
        const bool wake_first =
            !event_due || events_.front().when > wake_when_ ||
            (events_.front().when == wake_when_ && events_.front().id > wake_id_);
        if (waker_ && wake_when_ <= t && wake_first) {
            // The slot is emptied before the call, so wake() can book the next wake-up without it
            // being wiped afterwards.
            Waker* w = std::exchange(waker_, nullptr);
            now_ = wake_when_;
            note_next_event();
            w->wake();
            continue;
        }
        if (!event_due) break;
        std::pop_heap(events_.begin(), events_.end(), later);
        // Taken out of the heap before it runs, since its action may schedule more and reallocate
        // events_.
        Event e = std::move(events_.back());
        events_.pop_back();
        note_next_event();
        auto c = std::find(cancelled_.begin(), cancelled_.end(), e.id);
        if (c != cancelled_.end()) {
            cancelled_.erase(c);
            continue;
        }
        now_ = e.when;
        e.action();
    }
    if (t > now_) now_ = t;
}

}  // namespace sim
