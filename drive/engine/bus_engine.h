// The 1541's side of the serial bus, written as the drive's DOS runs it:
// sequential code (coroutines) that waits for a line or a time, resumed by
// the bus's events.
//
// Hardware: the drive pulls DATA by itself while ATN is low and its ATN
// acknowledge bit (ATNA) is clear: DATA out = software DATA OR (ATN in XOR
// ATNA). So ATN is answered at once even while a disk job keeps the DOS
// busy; the DOS serves ATN only when the job is done.
//
// Software: an ATN edge throws away whatever the engine was doing (the DOS
// resets its stack in the same way) and starts the ATN service; ATN
// released starts the listener, the talker or the idle loop.
#pragma once

#include <cstdint>

#include "drive/bus/bus.h"
#include "drive/engine/bus_engine_task.h"
#include "drive/engine/drive_dos.h"
#include "drive/engine/drive_timing.h"

namespace sim {

class BusEngine : public BusListener, private CodeHost {
  public:
    enum class Mode : std::uint8_t {
        off,        // not switched on yet: does not touch the bus
        reset,      // held in reset by the RESET line
        blind,      // power-on self-test before the DOS watches ATN: ATN is lost
        starting,   // the rest of a start-up: ATN is flagged, served at its end
        busy,       // a disk job or a DOS command: ATN is flagged (hardware ack only)
        running,    // idle, listening or talking: ATN is served
        attention,  // reading command bytes under ATN
        code,       // the drive's CPU runs uploaded code: the lines are its own
    };

    // `timing` must outlive the engine. The engine attaches itself to `bus`.
    BusEngine(Bus& bus, DriveDos& dos, int device, DriveTiming& timing);
    ~BusEngine() override;
    BusEngine(const BusEngine&) = delete;
    BusEngine& operator=(const BusEngine&) = delete;

    // Switched on long ago: idle and ready now. The DOS is taken to be in
    // its power-on state already (reset is not called).
    void start_ready();
    // Switched on at `when`: the self-test first; until then nothing.
    void power_on_at(Nanos when);

    void lines_changed(Nanos now, std::uint8_t levels, std::uint8_t changed) override;

    Mode mode() const { return mode_; }
    bool listening() const { return listen_; }
    bool talking() const { return talk_; }
    int device() const override { return device_; }
    int source() const { return source_.index(); }

  private:
    struct WaitResult {
        bool met = false;   // false: the deadline came first
        Nanos changed = 0;  // when the line took the level that was seen
    };
    struct Received {
        std::uint8_t value = 0;
        bool eoi = false;
    };

    // ---- awaitables (bus_engine.cpp)
    // Until `line` reads `high`, tested every `poll` ns from the start of
    // the wait (0: any change is seen), or until `deadline`.
    struct LineWait {
        BusEngine& e;
        Line line;
        bool high;
        Nanos poll;
        Nanos deadline;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> h);
        WaitResult await_resume() const { return e.wait_result_; }
    };
    struct TimeWait {
        BusEngine& e;
        Nanos when;
        bool await_ready() const noexcept { return when <= e.bus_.now(); }
        void await_suspend(std::coroutine_handle<> h);
        void await_resume() const noexcept {}
    };
    // Parks until an ATN edge or RESET throws the task away.
    struct Forever {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<>) const noexcept {}
        void await_resume() const noexcept {}
    };
    LineWait until(Line line, bool high, Nanos poll, Nanos deadline = never) {
        return LineWait{*this, line, high, poll, deadline};
    }
    TimeWait at(Nanos when) { return TimeWait{*this, when}; }
    TimeWait after(Nanos delay) { return TimeWait{*this, bus_.now() + delay}; }

    // ---- plumbing (bus_engine.cpp)
    void apply();  // puts the drive's outputs on the bus
    void set_outputs(bool clk, bool data) {
        clk_out_ = clk;
        data_out_ = data;
        apply();
    }
    void release_all() { set_outputs(false, false); }
    void poll_check();
    void finish_wait(bool met);
    void cancel_events();
    // Throws the running task away and starts `next` at `when`.
    enum class Entry : std::uint8_t { attention, after_attention, power_on, code_reset };
    void restart_at(Nanos when, Entry entry);
    void run_entry(Entry entry);
    // What the drive does with an ATN edge, in every mode: the one place.
    void atn_edge(Nanos now, bool pulled);
    // Back from a job or a start-up: true if an ATN that came meanwhile is
    // now to be served (the caller then stops).
    bool end_busy();
    void enter_reset();
    Nanos pick(const Interval& i) { return timing_.pick(i); }

    // ---- code on the drive's CPU (CodeHost, bus_engine.cpp)
    Bus& bus() override { return bus_; }
    void port_outputs(bool data, bool clk, bool atna) override;
    void code_ended(CodeEnd how, bool atn_pending) override;

    // ---- the protocol (bus_engine_protocol.cpp)
    engine::Task<> attention_service();
    engine::Task<> after_attention();
    engine::Task<> idle_command();
    // The DOS is busy for `busy` (a disk job, a command), then back on the
    // bus: true if it now serves an ATN that came meanwhile. A DOS that is
    // lost never returns.
    engine::Task<bool> busy_for(Nanos busy);
    engine::Task<> listen_loop();
    engine::Task<> talk_loop();
    engine::Task<Received> receive_byte(const Interval& ready);
    // cold: with the self-test; via_reset: the drive's port chips were reset
    // too (power-on, RESET line), which leaves CLK and DATA pulled.
    engine::Task<> start_up(bool cold, bool via_reset);
    // M-E: the DOS finishes the command, then the CPU runs the code.
    engine::Task<> run_code(std::uint16_t address);
    void command_byte(std::uint8_t byte, bool& drop_out);

    Bus& bus_;
    DriveDos& dos_;
    DriveTiming& timing_;
    const int device_;
    BusSource source_;
    // The listener's EOI timer latch: never set by the DOS, fixed per drive.
    const Nanos eoi_timeout_;

    Mode mode_ = Mode::off;
    bool clk_out_ = false;
    bool data_out_ = false;
    bool atna_ = false;
    bool listen_ = false;
    bool talk_ = false;
    bool atn_flag_ = false;    // the DOS's ATN interrupt flag: an ATN to serve when free
    bool missed_atn_ = false;  // an ATN came before the DOS watched it (power-on)
    Nanos atn_released_at_ = 0;
    Nanos last_change_[4] = {0, 0, 0, 0};

    engine::Task<> task_;
    std::coroutine_handle<> waiter_{};  // the coroutine waiting for a line or a time
    // The line wait in progress.
    bool line_waiting_ = false;
    Line wait_line_ = Line::data;
    bool wait_high_ = false;
    Nanos wait_poll_ = 0;
    Nanos wait_start_ = 0;
    WaitResult wait_result_{};
    Bus::EventId check_event_ = 0;
    Bus::EventId deadline_event_ = 0;
    Bus::EventId timer_event_ = 0;
    Bus::EventId restart_event_ = 0;
    Bus::EventId apply_event_ = 0;
};

}  // namespace sim
