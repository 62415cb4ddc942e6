// The engine's plumbing: the drive's outputs, the waits the protocol code
// awaits, and the restarts that ATN and RESET cause. The protocol itself is
// in bus_engine_protocol.cpp.
#include "drive/engine/bus_engine.h"

namespace sim {

BusEngine::BusEngine(Bus& bus, DriveDos& dos, int device, DriveTiming& timing)
    : bus_(bus),
      dos_(dos),
      timing_(timing),
      device_(device),
      source_(bus),
      eoi_timeout_(timing.pick_one_of_bounds(drive_timing::listen_eoi_timeout)) {
    bus_.attach(this);
}

BusEngine::~BusEngine() {
    dos_.stop_code();
    cancel_events();
    if (restart_event_) bus_.cancel(restart_event_);
    if (apply_event_) bus_.cancel(apply_event_);
    task_.reset();
    bus_.detach(this);
}

void BusEngine::start_ready() {
    mode_ = Mode::running;
    release_all();
}

void BusEngine::power_on_at(Nanos when) {
    mode_ = Mode::off;
    apply();
    restart_at(when, Entry::power_on);
}

void BusEngine::apply() {
    std::uint8_t pulls = 0;
    if (mode_ != Mode::off) {
        if (clk_out_) pulls |= line_bit(Line::clk);
        if (data_out_) pulls |= line_bit(Line::data);
        // The ATN acknowledge gate: DATA pulled while ATN in XOR ATNA.
        if (!bus_.high(Line::atn) != atna_) pulls |= line_bit(Line::data);
    }
    source_.set_pulls(pulls);
}

void BusEngine::lines_changed(Nanos now, std::uint8_t levels, std::uint8_t changed) {
    for (unsigned line = 0; line < 4; ++line) {
        if (changed & (1u << line)) last_change_[line] = now;
    }
    if (changed & line_bit(Line::reset)) {
        if (!(levels & line_bit(Line::reset))) {
            if (mode_ != Mode::off) enter_reset();
        } else if (mode_ == Mode::reset) {
            restart_at(now + 1, Entry::power_on);
        }
    }
    if (changed & line_bit(Line::atn)) atn_edge(now, !(levels & line_bit(Line::atn)));
    if (line_waiting_ && !check_event_ && (changed & line_bit(wait_line_)) &&
        ((levels & line_bit(wait_line_)) != 0) == wait_high_) {
        // The drive sees the change on the first pass of its loop after it.
        Nanos check = now + 1;
        if (wait_poll_) {
            const Nanos passes = (now - wait_start_ + wait_poll_ - 1) / wait_poll_;
            check = std::max(check, wait_start_ + passes * wait_poll_);
        }
        check_event_ = bus_.schedule(check, [this] { poll_check(); });
    }
}

void BusEngine::atn_edge(Nanos now, bool pulled) {
    if (mode_ == Mode::off || mode_ == Mode::reset) return;
    // The acknowledge is gates, not software: a nanosecond, whatever the
    // DOS is doing.
    if (!apply_event_) {
        apply_event_ = bus_.schedule_in(1, [this] {
            apply_event_ = 0;
            apply();
        });
    }
    if (!pulled) {
        atn_released_at_ = now;
        if (mode_ == Mode::attention)
            restart_at(now + pick(drive_timing::atn_release_seen), Entry::after_attention);
        // Released before the service began: the service looks at ATN on
        // entry and goes idle (attention_service). While busy, the flag
        // stays set and end_busy finds ATN gone.
        return;
    }
    switch (mode_) {
        case Mode::running:
        // ATN back before the drive saw it released: the pending look at
        // listen/talk is dropped, and ATN is served again.
        case Mode::attention:
            restart_at(now + pick(drive_timing::atn_service), Entry::attention);
            break;
        case Mode::busy:
        case Mode::starting:
            atn_flag_ = true;
            break;
        case Mode::blind:
            missed_atn_ = true;
            break;
        case Mode::code:  // the code's own business (VIA1's CA1), the gate aside
        case Mode::off:
        case Mode::reset:
            break;
    }
}

bool BusEngine::LineWait::await_suspend(std::coroutine_handle<> h) {
    const Nanos now = e.bus_.now();
    const Nanos changed = e.last_change_[unsigned(line)];
    if (e.bus_.high(line) == high && changed < now) {
        e.wait_result_ = WaitResult{true, changed};
        return false;  // already so: go on at once
    }
    e.waiter_ = h;
    e.line_waiting_ = true;
    e.wait_line_ = line;
    e.wait_high_ = high;
    e.wait_poll_ = poll;
    e.wait_start_ = now;
    // Changed in this very instant: seen, but answered a nanosecond later.
    if (e.bus_.high(line) == high)
        e.check_event_ = e.bus_.schedule(now + 1, [&e = e] { e.poll_check(); });
    if (deadline != never) {
        e.deadline_event_ = e.bus_.schedule(deadline, [&e = e] {
            e.deadline_event_ = 0;
            e.finish_wait(false);
        });
    }
    return true;
}

void BusEngine::TimeWait::await_suspend(std::coroutine_handle<> h) {
    e.waiter_ = h;
    e.timer_event_ = e.bus_.schedule(when, [&e = e] {
        e.timer_event_ = 0;
        const std::coroutine_handle<> w = std::exchange(e.waiter_, {});
        w.resume();
    });
}

void BusEngine::poll_check() {
    check_event_ = 0;
    // A pulse that ended before this pass is missed, as on the drive.
    if (bus_.high(wait_line_) == wait_high_) finish_wait(true);
}

void BusEngine::finish_wait(bool met) {
    if (check_event_) bus_.cancel(check_event_);
    if (deadline_event_) bus_.cancel(deadline_event_);
    check_event_ = deadline_event_ = 0;
    line_waiting_ = false;
    wait_result_ = WaitResult{met, last_change_[unsigned(wait_line_)]};
    const std::coroutine_handle<> w = std::exchange(waiter_, {});
    w.resume();
}

void BusEngine::cancel_events() {
    for (Bus::EventId* id : {&check_event_, &deadline_event_, &timer_event_}) {
        if (*id) bus_.cancel(*id);
        *id = 0;
    }
    line_waiting_ = false;
    waiter_ = {};
}

void BusEngine::restart_at(Nanos when, Entry entry) {
    if (restart_event_) bus_.cancel(restart_event_);
    restart_event_ = bus_.schedule(when, [this, entry] {
        restart_event_ = 0;
        run_entry(entry);
    });
}

void BusEngine::run_entry(Entry entry) {
    // The running task is suspended here (events run only between its
    // steps), so it can be thrown away with whatever it was awaiting.
    cancel_events();
    task_.reset();
    switch (entry) {
        case Entry::attention:
            task_ = attention_service();
            break;
        case Entry::after_attention:
            task_ = after_attention();
            break;
        case Entry::power_on:
            if (!bus_.high(Line::reset)) {
                enter_reset();
                return;
            }
            task_ = start_up(true, true);
            break;
        case Entry::code_reset:
            // The ROM's reset entry: the DOS has started afresh; the port
            // chips are set up by software, which pulls DATA only.
            task_ = start_up(true, false);
            break;
    }
    task_.start();
}

void BusEngine::port_outputs(bool data, bool clk, bool atna) {
    data_out_ = data;
    clk_out_ = clk;
    atna_ = atna;
    apply();
}

void BusEngine::code_ended(CodeEnd how, bool atn_pending) {
    switch (how) {
        case CodeEnd::returned:
            // Back in the idle loop with the lines as the code left them;
            // an ATN that the interrupt flagged is served if ATN is still
            // pulled.
            cancel_events();
            task_.reset();
            atn_flag_ = atn_pending;
            end_busy();
            break;
        case CodeEnd::reset:
            restart_at(bus_.now() + 1, Entry::code_reset);
            break;
        case CodeEnd::lost:
            // Only RESET or power bring it back; ATN goes unanswered but
            // for the gate.
            mode_ = Mode::busy;
            break;
    }
}

bool BusEngine::end_busy() {
    mode_ = Mode::running;
    if (!atn_flag_) return false;
    atn_flag_ = false;
    if (bus_.high(Line::atn)) return false;  // choice: an ATN already gone is not served
    restart_at(bus_.now() + pick(drive_timing::atn_service), Entry::attention);
    return true;
}

void BusEngine::enter_reset() {
    dos_.stop_code();
    if (mode_ != Mode::reset) dos_.halt(bus_.now());
    if (restart_event_) bus_.cancel(restart_event_);
    restart_event_ = 0;
    cancel_events();
    task_.reset();
    mode_ = Mode::reset;
    listen_ = talk_ = false;
    atn_flag_ = missed_atn_ = false;
    // With the port chip in reset its outputs float high, and the inverting
    // line drivers pull CLK and DATA (so the lines read low at power-on).
    atna_ = false;
    set_outputs(true, true);
}

}  // namespace sim
