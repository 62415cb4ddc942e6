// The drive's side of the bus protocol, step by step as the timing diagrams
// draw it. Every wait is one of the drive's polling loops; every time is a
// named interval from drive_timing.h.
#include <algorithm>
#include <utility>

#include "drive/engine/bus_engine.h"

namespace sim {

using namespace drive_timing;
using engine::Task;

// ATN pulled: release CLK, hold DATA ourselves, switch the hardware
// acknowledge off, and read command bytes until ATN is released (which
// throws this task away and starts after_attention).
Task<> BusEngine::attention_service() {
    listen_ = talk_ = false;  // every ATN sequence addresses afresh
    if (bus_.high(Line::atn)) {
        // ATN already gone (a short pulse): the DOS looks at ATN again on
        // entry and, finding it released, goes idle.
        co_await after_attention();
        co_return;
    }
    mode_ = Mode::attention;
    atna_ = true;
    set_outputs(false, true);
    for (;;) {
        const Received r = co_await receive_byte(listen_ready_atn);
        bool drop_out = false;
        command_byte(r.value, drop_out);
        if (drop_out) {
            // Another device's turn: let go of the lines (the acknowledge
            // stays off) and wait for ATN to be released.
            release_all();
            co_await Forever{};
        }
        // A CLOSE that writes (a file's last block, its entry, the BAM) is
        // done here, under ATN: the next command byte waits for it, DATA
        // held. The DOS looks at ATN again only afterwards.
        if (const Nanos busy = dos_.take_busy()) {
            mode_ = Mode::busy;
            co_await after(busy);
            mode_ = Mode::attention;
            const bool again = std::exchange(atn_flag_, false);
            if (bus_.high(Line::atn)) {
                co_await after_attention();
                co_return;
            }
            if (again) {
                // Released and pulled again meanwhile: a new sequence.
                restart_at(bus_.now() + pick(atn_service), Entry::attention);
                co_await Forever{};
            }
        }
    }
}

void BusEngine::command_byte(std::uint8_t byte, bool& drop_out) {
    const std::uint8_t listen_address = std::uint8_t(0x20 + device_);
    const std::uint8_t talk_address = std::uint8_t(0x40 + device_);
    if (byte == listen_address) {
        listen_ = true;
        talk_ = false;
    } else if (byte == talk_address) {
        talk_ = true;
        listen_ = false;
    } else if (byte == 0x3F) {
        listen_ = false;
    } else if (byte == 0x5F) {
        talk_ = false;
    } else if ((byte & 0x60) == 0x60) {
        // A secondary address; bit 4 is not part of it for data ($70-$7F
        // act as $60-$6F). Choice: one that follows no LISTEN or TALK of
        // ours in this sequence is not ours, and is ignored.
        if (listen_ || talk_) {
            const std::uint8_t secondary =
                (byte & 0xF0) == 0x70 ? std::uint8_t(0x60 | (byte & 0x0F)) : byte;
            dos_.secondary(secondary, listen_, bus_.now());
        }
    } else {
        drop_out = true;  // LISTEN/TALK of another device, or a byte that is no command
    }
}

// ATN released: the acknowledge is switched back on, then listen, talk or
// go idle.
Task<> BusEngine::after_attention() {
    mode_ = Mode::running;
    atna_ = false;
    apply();
    if (listen_) {
        set_outputs(false, true);
        if (!dos_.can_listen()) {
            release_all();  // nothing to take the bytes
            co_return;
        }
        co_await listen_loop();
    } else if (talk_) {
        // The turnaround: DATA released and CLK taken a fixed time after
        // ATN is released, whether the PC has let go of CLK or not.
        co_await at(atn_released_at_ + pick(talk_turnaround));
        set_outputs(true, false);
        co_await talk_loop();
    } else {
        release_all();
        co_await idle_command();
    }
}

Task<> BusEngine::idle_command() {
    const IdleResult r = dos_.idle(bus_.now());
    if (r.run_code) {
        co_await run_code(r.code_address);
        co_return;
    }
    if (r.reset != ResetKind::none) {
        // The DOS has reset itself; the restart's time and line pattern are
        // the engine's (start_up), so its busy time is not spent twice.
        co_await start_up(r.reset == ResetKind::cold, false);
        co_return;
    }
    co_await busy_for(r.busy);
}

Task<bool> BusEngine::busy_for(Nanos busy) {
    if (busy) {
        mode_ = Mode::busy;
        if (busy == lost_until_reset) co_await Forever{};  // until RESET
        co_await after(busy);
    }
    co_return end_busy();
}

Task<> BusEngine::listen_loop() {
    for (;;) {
        const Received r = co_await receive_byte(listen_ready);
        dos_.receive(r.value, r.eoi, bus_.now());
        // A byte that needs a buffer the disk is still writing: the next
        // one waits, DATA held.
        if (const Nanos busy = dos_.take_busy())
            if (co_await busy_for(busy)) co_await Forever{};
        if (!dos_.can_listen()) {
            // The DOS gave up on the channel (the disk is full): it lets go
            // of the bus and goes idle.
            release_all();
            co_return;
        }
    }
}

// One byte as listener, from "talker holds CLK, we hold DATA" to our frame
// acknowledge. `ready` is how long the DOS takes to be ready for data (it
// differs under ATN).
Task<BusEngine::Received> BusEngine::receive_byte(const Interval& ready) {
    const WaitResult talker_ready = co_await until(Line::clk, true, poll_slow);
    co_await at(talker_ready.changed + pick(ready));
    data_out_ = false;
    apply();  // ready for data
    // Wait until DATA really reads released (other listeners may still hold
    // it); a 0 bit pulled before the first read makes us miss the byte.
    const Nanos check = pick(listen_data_check);
    co_await after(check);
    co_await until(Line::data, true, poll_slow);
    // The EOI timer starts once DATA reads released (every listener is
    // ready). Its measured length runs from the drive's own release, which
    // a lone listener reads back `check` later.
    const Nanos eoi_at = bus_.now() + eoi_timeout_ - check;
    Received r;
    const WaitResult clk = co_await until(Line::clk, false, poll_tight, eoi_at);
    if (!clk.met) {
        // CLK not pulled in time: end-or-identify. Acknowledge it.
        r.eoi = true;
        data_out_ = true;
        apply();
        co_await after(pick(listen_eoi_ack));
        data_out_ = false;
        apply();
        co_await until(Line::clk, false, poll_slow);
    }
    WaitResult last{};
    for (int bit = 0; bit < 8; ++bit) {
        co_await until(Line::clk, true, poll_tight);  // bit valid: DATA read in the same pass
        r.value = std::uint8_t((r.value >> 1) | (bus_.high(Line::data) ? 0x80 : 0));
        last = co_await until(Line::clk, false, poll_slow);
    }
    co_await at(last.changed + pick(listen_frame_ack));
    data_out_ = true;
    apply();  // frame acknowledge
    co_return r;
}

// As talker after the turnaround: we hold CLK, the listener holds DATA.
// The drive times nothing here: every wait is unbounded, ended only by ATN.
Task<> BusEngine::talk_loop() {
    Nanos ready_at = bus_.now() + pick(talk_first_ready);
    for (;;) {
        const TalkByte tb = dos_.talk_byte(bus_.now());
        // A disk job first (CLK stays pulled, ATN waits for its end).
        if (tb.busy) {
            if (co_await busy_for(tb.busy)) co_await Forever{};
            ready_at += tb.busy;
        }
        if (!tb.ready) {
            // Nothing (more) to send: CLK held a moment, then every line
            // released and idle; the listener sees an empty stream.
            co_await after(pick(talk_nothing));
            release_all();
            co_return;
        }
        co_await at(ready_at);
        // DATA already released (no listener holding it): the DOS takes its
        // EOI path and waits for an acknowledge before it sends.
        const bool eoi_handshake = tb.eoi || bus_.high(Line::data);
        clk_out_ = false;
        apply();  // ready to send
        const WaitResult rfd = co_await until(Line::data, true, poll_slow);
        Nanos first_valid;
        if (eoi_handshake) {
            const WaitResult ack = co_await until(Line::data, false, poll_slow);
            co_await at(ack.changed + pick(talk_eoi_ack_response));
            clk_out_ = true;
            apply();
            // Then the rest of the byte's start, from whichever comes later:
            // our CLK pull or the end of the acknowledge.
            const Nanos pulled = bus_.now();
            const WaitResult ack_end = co_await until(Line::data, true, poll_slow);
            first_valid = std::max(pulled, ack_end.changed) + pick(talk_eoi_first_bit);
        } else {
            co_await at(rfd.changed + pick(talk_ready_response));
            clk_out_ = true;
            apply();
            first_valid = bus_.now() + pick(talk_byte_start);
        }
        const Interval& bit_valid = dos_.fast_serial() ? talk_bit_valid_fast : talk_bit_valid;
        Nanos valid = first_valid;
        for (int bit = 0; bit < 8; ++bit) {
            co_await at(valid - pick(talk_bit_setup));
            if (!bus_.high(Line::data)) {
                // Frame error: the listener holds DATA. Let go and go idle;
                // the byte stays unsent for the next TALK.
                release_all();
                co_return;
            }
            data_out_ = !((tb.value >> bit) & 1);
            apply();
            co_await at(valid);
            clk_out_ = false;
            apply();  // bit valid
            co_await after(pick(bit_valid));
            set_outputs(true, false);
            valid = bus_.now() + pick(talk_bit_hold);
        }
        const WaitResult frame_ack = co_await until(Line::data, false, poll_tight);
        dos_.talk_advance(bus_.now());
        ready_at = frame_ack.changed + pick(talk_between_bytes);
    }
}

Task<> BusEngine::run_code(std::uint16_t address) {
    // The DOS is busy with the command until the code starts: an ATN
    // meanwhile is taken by its interrupt, which sets the code's flag.
    mode_ = Mode::busy;
    co_await at(atn_released_at_ + pick(code_start));
    mode_ = Mode::code;
    const bool atn_pending = atn_flag_;
    atn_flag_ = false;
    dos_.start_code(bus_.now(), address, *this, atn_pending);
    co_await Forever{};  // until the code ends (code_ended), RESET or power
}

Task<> BusEngine::start_up(bool cold, bool via_reset) {
    listen_ = talk_ = false;
    atn_flag_ = missed_atn_ = false;
    atna_ = false;
    const Nanos start = bus_.now();
    if (via_reset) dos_.reset(start);  // a restart command has reset the DOS already
    if (cold) {
        // Port chips reset: CLK and DATA pulled; the DOS lets go of CLK at
        // once. The restart command (U:) leaves the chips alone, and its
        // start-up code pulls DATA only.
        mode_ = Mode::blind;
        set_outputs(via_reset, true);
        if (via_reset) {
            co_await at(start + pick(power_clk_release));
            set_outputs(false, true);
        }
        co_await at(start + pick(power_atn_watch));
        mode_ = Mode::starting;
        co_await at(start + pick(power_port_setup));
        release_all();
        co_await at(start + pick(power_idle));
    } else {
        mode_ = Mode::starting;
        release_all();
        co_await at(start + pick(warm_restart));
    }
    // ATN came before the DOS watched it: that command is lost, and with
    // it the power-on message (the next status read gives 00, OK).
    if (missed_atn_) dos_.clear_status();
    missed_atn_ = false;
    end_busy();
}

}  // namespace sim
