/*
 * Builds handshake scripts as flat lists of steps and plays them against the simulated bus.
 * Script's methods append steps, and its protocol blocks chain, each leaving the lines as the next
 * one expects them. ScriptedDevice copies the list, and run() executes steps until one has to
 * wait. It then returns, and either a scheduled event or lines_changed() picks the script up again
 * at pc_. At most one event is outstanding, its id kept in pending_, with 0 for none.
 */
#include "testkit/scripted_device.h"

#include <utility>

namespace sim {

namespace {

ScriptStep make(ScriptStep::Op op) {
    ScriptStep s;
    s.op = op;
    return s;
}

}  // namespace

// ---- Script: the steps -------------------------------------------------------

Script& Script::wait_low(Line line, Nanos limit, StepIndex on_timeout) {
    ScriptStep s = make(ScriptStep::Op::wait_level);
    s.line = line;
    s.high = false;
    s.time = limit;
    s.target = on_timeout;
    steps_.push_back(s);
    return *this;
}

// Appends the same step as wait_low and then flips the level on the step just added, so limit and
// time-out target are handled in one place.
Script& Script::wait_high(Line line, Nanos limit, StepIndex on_timeout) {
    wait_low(line, limit, on_timeout);
    steps_.back().high = true;
    return *this;
}

Script& Script::delay(Nanos time) {
    ScriptStep s = make(ScriptStep::Op::delay);
    s.time = time;
    steps_.push_back(s);
    return *this;
}

Script& Script::pull(Line line) {
    ScriptStep s = make(ScriptStep::Op::set_line);
    s.line = line;
    s.high = false;
    steps_.push_back(s);
    return *this;
}

Script& Script::release(Line line) {
    pull(line);
    steps_.back().high = true;
    return *this;
}

Script& Script::mark(int id) {
    ScriptStep s = make(ScriptStep::Op::mark);
    s.id = id;
    steps_.push_back(s);
    return *this;
}

Script& Script::sample_bit() {
    steps_.push_back(make(ScriptStep::Op::sample_bit));
    return *this;
}

Script& Script::flag_eoi() {
    steps_.push_back(make(ScriptStep::Op::flag_eoi));
    return *this;
}

Script& Script::end_byte() {
    steps_.push_back(make(ScriptStep::Op::end_byte));
    return *this;
}

Script& Script::jump(StepIndex target) {
    ScriptStep s = make(ScriptStep::Op::jump);
    s.target = target;
    steps_.push_back(s);
    return *this;
}

// Belongs after the loop body, which has already run once when this step is first reached: times =
// 2 gives three passes, times = 0 gives one.
Script& Script::repeat_from(StepIndex target, int times) {
    ScriptStep s = make(ScriptStep::Op::repeat);
    s.target = target;
    s.count = times;
    steps_.push_back(s);
    return *this;
}

// Targets are absolute indices, so they shift by the steps already here: a jump to 2 appended to a
// script of 5 steps becomes a jump to 7. stop_step is a marker rather than an index and must stay
// as it is.
Script& Script::append(const Script& other) {
    const StepIndex offset = steps_.size();
    for (ScriptStep s : other.steps_) {
        if (s.target != stop_step) s.target += offset;
        steps_.push_back(s);
    }
    return *this;
}

// ---- Script: protocol building blocks ----------------------------------------

Script& Script::answer_attention() {
    // The computer pulls ATN before CLK: wait until it holds CLK as talker, or
    // the released CLK would read as "ready to send".
    return wait_low(Line::atn).pull(Line::data).wait_low(Line::clk);
}

Script& Script::receive_byte(const ListenerTiming& t) {
    wait_high(Line::clk);  // talker ready to send
    delay(t.ready_delay);
    release(Line::data);  // ready for data
    // The EOI test is a wait whose time-out is the EOI case. In an empty script with default
    // timing the wait is step 3 and the jump step 4. If CLK falls in time, step 4 jumps to 10, the
    // first data bit; on time-out, step 3 goes to 5, which flags EOI, acknowledges it and waits
    // for CLK.
    const StepIndex eoi_wait = here();
    wait_low(Line::clk, t.eoi_timeout);  // target patched below
    const StepIndex skip_eoi = here();
    jump(stop_step);  // target patched below
    steps_[eoi_wait].target = here();
    flag_eoi();
    if (t.acknowledge_eoi) pull(Line::data).delay(t.eoi_ack).release(Line::data);
    wait_low(Line::clk);
    steps_[skip_eoi].target = here();
    for (int bit = 0; bit < 8; ++bit) wait_high(Line::clk).sample_bit().wait_low(Line::clk);
    if (t.acknowledge_frame) delay(t.frame_ack).pull(Line::data);
    return end_byte();
}

Script& Script::take_turnaround(const TalkerTiming& t) {
    return wait_high(Line::atn).delay(t.turnaround).release(Line::data).pull(Line::clk);
}

Script& Script::send_byte(std::uint8_t value, bool eoi, const TalkerTiming& t) {
    delay(t.between_bytes);
    release(Line::clk);     // ready to send
    wait_high(Line::data);  // every listener ready for data
    // For the last byte CLK stays released until the listener has pulled DATA and let it go again.
    // That wait has no limit, so a listener that never acknowledges EOI holds the script here.
    if (eoi) {
        wait_low(Line::data).wait_high(Line::data).delay(t.eoi_response);
    } else {
        delay(t.non_eoi_response);
    }
    pull(Line::clk);
    for (int bit = 0; bit < 8; ++bit) {
        if (value & (1u << bit)) {
            release(Line::data);
        } else {
            pull(Line::data);
        }
        delay(t.bit_setup).release(Line::clk).delay(t.bit_valid).pull(Line::clk);
        // DATA must be free after each bit: if the last bit is 0, our own pull would otherwise
        // pass for the listener's frame acknowledge in the wait below.
        release(Line::data);
    }
    return wait_low(Line::data);  // frame acknowledge
}

Script& Script::release_all() {
    return release(Line::atn).release(Line::clk).release(Line::data);
}

Script Script::listener(int bytes, const ListenerTiming& timing) {
    Script s;
    s.answer_attention();
    for (int i = 0; i < bytes; ++i) s.receive_byte(timing);
    s.wait_high(Line::atn).release_all();
    return s;
}

Script Script::talker(const std::vector<std::uint8_t>& data, const TalkerTiming& talk,
                      const ListenerTiming& listen) {
    Script s;
    s.answer_attention().receive_byte(listen).receive_byte(listen).take_turnaround(talk);
    // Only the last index gets EOI. With empty data no byte is sent, and the script goes straight
    // from the turnaround to releasing CLK.
    for (std::size_t i = 0; i < data.size(); ++i) s.send_byte(data[i], i + 1 == data.size(), talk);
    // Done talking: let go of CLK, then take the UNTALK.
    s.release(Line::clk).answer_attention().receive_byte(listen);
    s.wait_high(Line::atn).release_all();
    return s;
}

// ---- ScriptedDevice ----------------------------------------------------------

ScriptedDevice::ScriptedDevice(Bus& bus, Script script, ScriptedDeviceOptions options)
    : bus_(bus),
      steps_(script.steps()),
      repeats_left_(steps_.size(), -1),
      reaction_(options.reaction ? options.reaction : 1),
      source_(bus) {
    // Attached before the first step runs, and also when the start is delayed, so last_change_ is
    // kept up to date from the beginning.
    bus_.attach(this);
    if (options.start > bus_.now()) {
        resume_at(options.start);
    } else {
        run();
    }
}

ScriptedDevice::~ScriptedDevice() {
    // The scheduled callback captures this, so it must not outlive the device.
    if (pending_) bus_.cancel(pending_);
    bus_.detach(this);
}

std::vector<Nanos> ScriptedDevice::marks(int id) const {
    std::vector<Nanos> out;
    for (const auto& [mark_id, at] : marks_) {
        if (mark_id == id) out.push_back(at);
    }
    return out;
}

Nanos ScriptedDevice::first_mark(int id) const {
    for (const auto& [mark_id, at] : marks_) {
        if (mark_id == id) return at;
    }
    return never;
}

void ScriptedDevice::resume_at(Nanos when) {
    pending_ = bus_.schedule(when, [this] {
        // Cleared before run(), which may schedule the next event and store its id here.
        pending_ = 0;
        run();
    });
}

void ScriptedDevice::on_timeout() {
    pending_ = 0;
    waiting_ = false;
    ++timeouts_;
    // With the default target, stop_step, run() finds no step to execute and the script is
    // finished.
    pc_ = steps_[pc_].target;
    run();
}

void ScriptedDevice::lines_changed(Nanos now, std::uint8_t levels, std::uint8_t changed) {
    // Noted even when no wait is active: run() needs these times when it later meets a wait whose
    // level is already there.
    for (unsigned line = 0; line < 4; ++line) {
        if (changed & (1u << line)) last_change_[line] = now;
    }
    if (!waiting_) return;
    const ScriptStep& s = steps_[pc_];
    if (!(changed & line_bit(s.line))) return;
    if (((levels & line_bit(s.line)) != 0) != s.high) return;
    waiting_ = false;
    // Drops the time-out, if the wait had one, before resume_at() reuses pending_. The wait counts
    // as met from here on: the level is not checked again after the reaction time, so a short
    // pulse is enough.
    if (pending_) bus_.cancel(pending_);
    ++pc_;
    resume_at(now + reaction_);
}

void ScriptedDevice::run() {
    using Op = ScriptStep::Op;
    const Nanos now = bus_.now();
    // Steps that take no time, run in one instant: far more than any script
    // runs between two waits means a loop that never waits.
    constexpr long step_budget = 1'000'000;
    for (long steps = 0; pc_ < steps_.size(); ++steps) {
        if (steps == step_budget) {
            ran_away_ = true;
            break;
        }
        const ScriptStep& s = steps_[pc_];
        switch (s.op) {
            case Op::wait_level:
                // With reaction 1000 and a change at 5000, a wait reached at 5200 goes on at 6000,
                // while one reached at 7000 goes on at once.
                if (wait_met(s)) {
                    // Already so: still never answer sooner than `reaction`
                    // after the change that made it so.
                    const Nanos ready = last_change_[unsigned(s.line)] + reaction_;
                    ++pc_;
                    if (ready > now) {
                        resume_at(ready);
                        return;
                    }
                    continue;
                }
                // pc_ stays on this step while waiting, since lines_changed() and on_timeout()
                // read the line, level and target from it.
                waiting_ = true;
                if (s.time != never)
                    pending_ = bus_.schedule(now + s.time, [this] { on_timeout(); });
                return;
            case Op::delay:
                ++pc_;
                // A zero delay takes no event and counts towards step_budget like other instant
                // steps.
                if (s.time) {
                    resume_at(now + s.time);
                    return;
                }
                continue;
            case Op::set_line:
                ++pc_;
                source_.pull(s.line, !s.high);
                continue;
            case Op::mark:
                marks_.emplace_back(s.id, now);
                ++pc_;
                continue;
            case Op::sample_bit:
                // ATN is read with the first bit only, so a change later in the byte does not
                // alter whether it is recorded as a command.
                if (bits_ == 0) byte_atn_ = !bus_.high(Line::atn);
                // Bits enter at the top and move down, so after eight samples the first is bit 0:
                // a 1 followed by seven 0s goes from 0x80 to 0x01.
                shift_ = std::uint8_t((shift_ >> 1) | (bus_.high(Line::data) ? 0x80 : 0));
                ++bits_;
                ++pc_;
                continue;
            case Op::flag_eoi:
                byte_eoi_ = true;
                ++pc_;
                continue;
            case Op::end_byte:
                // The EOI flag was set before the bits arrived and is held until now. The state is
                // then reset, so that nothing carries over into the next byte.
                received_.push_back(ReceivedByte{shift_, byte_atn_, byte_eoi_, now});
                shift_ = 0;
                bits_ = 0;
                byte_atn_ = false;
                byte_eoi_ = false;
                ++pc_;
                continue;
            case Op::jump:
                pc_ = s.target;
                continue;
            case Op::repeat: {
                // A repeat counts afresh each time the loop around it is entered.
                int& left = repeats_left_[pc_];
                if (s.count < 0) {
                    pc_ = s.target;
                    continue;
                }
                // With count 2, left goes from -1 to 2, the two jumps back take it to 0, and the
                // third arrival resets it to -1 and moves on.
                if (left < 0) left = s.count;
                if (left > 0) {
                    --left;
                    pc_ = s.target;
                } else {
                    left = -1;
                    ++pc_;
                }
                continue;
            }
        }
    }
    // Reached by running off the end, by a target of stop_step and by exhausting the budget, so
    // finished() is also true for a runaway script; ran_away() tells them apart. The returns above
    // skip this because the script is only suspended.
    pc_ = stop_step;
}

}  // namespace sim
