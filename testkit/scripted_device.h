// A bus device for tests that follows a short script instead of a protocol:
// wait for a line, wait a time, pull or release a line, note the time, jump.
// It stands in for the drive wherever a test needs a handshake fault that a
// well-behaved drive never produces (no device, a listener that never
// acknowledges, a talker that stops mid-byte, a pull exactly on a window's
// boundary), and it records the bytes it receives as listener so tests can
// check what the PC sent.
//
// Every reaction to a line change comes `reaction` ns after the change (at
// least 1 ns: nothing on the bus answers in the same instant). Steps that do
// not wait run back to back in the same instant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drive/bus/bus.h"

namespace sim {

// Index of a step in a Script; `stop_step` ends the script.
using StepIndex = std::size_t;
constexpr StepIndex stop_step = ~StepIndex(0);

struct ScriptStep {
    enum class Op : std::uint8_t {
        wait_level,  // until `line` reads `high`; after `time` ns (if not never) go to `target`
        delay,       // `time` ns
        set_line,    // pull `line` (high == false) or release it (high == true)
        mark,        // note the time under `id`
        sample_bit,  // shift DATA's level into the byte being received (LSB first)
        flag_eoi,    // the byte being received carries end-or-identify
        end_byte,    // record the byte being received
        jump,        // go to `target`
        repeat,      // go to `target` `count` more times (count < 0: for ever), then go on
    };
    Op op = Op::delay;
    Line line = Line::data;
    bool high = true;
    Nanos time = 0;
    StepIndex target = stop_step;
    int count = 0;
    int id = 0;
};

// Timing of the listener helper (defaults: published typical values, or the
// published minimum where the table gives no typical one).
struct ListenerTiming {
    Nanos ready_delay = 40'000;     // talker ready (CLK released) -> ready for data
    Nanos eoi_timeout = 250'000;    // Tye: CLK not pulled this long after ready -> EOI
    Nanos eoi_ack = 80'000;         // Tei: DATA pulled as the EOI acknowledge
    Nanos frame_ack = 20'000;       // Tf: last bit -> DATA pulled
    bool acknowledge_eoi = true;    // false: a listener that never acknowledges EOI
    bool acknowledge_frame = true;  // false: a listener that never acknowledges the byte
};

// Timing of the talker helper.
struct TalkerTiming {
    Nanos between_bytes = 100'000;    // Tbb: frame ack -> ready to send (CLK released)
    Nanos non_eoi_response = 40'000;  // Tne: ready for data -> CLK pulled
    Nanos bit_setup = 70'000;         // Ts: CLK pulled, DATA set, before CLK released
    Nanos bit_valid = 60'000;         // Tv: CLK released (bit valid)
    Nanos eoi_response = 30'000;      // end of the EOI acknowledge -> CLK pulled
    Nanos turnaround = 80'000;        // ATN released -> drive takes CLK (Tda)
};

class Script {
  public:
    Script() = default;

    // Index the next appended step will have (a jump target).
    StepIndex here() const { return steps_.size(); }
    const std::vector<ScriptStep>& steps() const { return steps_; }

    Script& wait_low(Line line, Nanos limit = never, StepIndex on_timeout = stop_step);
    Script& wait_high(Line line, Nanos limit = never, StepIndex on_timeout = stop_step);
    Script& delay(Nanos time);
    Script& pull(Line line);
    Script& release(Line line);
    Script& mark(int id);
    Script& sample_bit();
    Script& flag_eoi();
    Script& end_byte();
    Script& jump(StepIndex target);
    Script& repeat_from(StepIndex target, int times);
    // Appends `other`, moving its jump targets along.
    Script& append(const Script& other);

    // Building blocks for the common parts of the protocol.
    // A present device: pull DATA when ATN goes low.
    Script& answer_attention();
    // One byte as listener, from "talker holds CLK, we hold DATA" to the frame
    // acknowledge (or its absence), recorded by end_byte.
    Script& receive_byte(const ListenerTiming& timing = {});
    // Waits for ATN released, then takes the bus as talker: DATA released,
    // CLK pulled.
    Script& take_turnaround(const TalkerTiming& timing = {});
    // One byte as talker, from "we hold CLK, listener holds DATA" to the
    // listener's frame acknowledge (waited for without limit).
    Script& send_byte(std::uint8_t value, bool eoi, const TalkerTiming& timing = {});
    // After the PC's closing release (ATN high): let go of every line.
    Script& release_all();

    // Whole scripts. A listener that answers ATN and acknowledges `bytes`
    // bytes (command and data bytes alike), then waits for ATN released and
    // lets go of the bus.
    static Script listener(int bytes, const ListenerTiming& timing = {});
    // A talker for one TALK: answers ATN, takes the two command bytes (TALK,
    // secondary), turns around, sends `data` (EOI on the last), then takes
    // the UNTALK under ATN and lets go.
    static Script talker(const std::vector<std::uint8_t>& data, const TalkerTiming& talk = {},
                         const ListenerTiming& listen = {});

  private:
    std::vector<ScriptStep> steps_;
};

struct ReceivedByte {
    std::uint8_t value = 0;
    bool atn = false;  // ATN was low when the byte's first bit was sampled: a command
    bool eoi = false;
    Nanos at = 0;  // when the byte was recorded

    bool operator==(const ReceivedByte& o) const {
        return value == o.value && atn == o.atn && eoi == o.eoi;
    }
};

struct ScriptedDeviceOptions {
    Nanos reaction = 1;  // delay between a change and the step that waited for it
    Nanos start = 0;     // when the first step runs (now, if earlier)
};

class ScriptedDevice : public BusListener {
  public:
    ScriptedDevice(Bus& bus, Script script, ScriptedDeviceOptions options = {});
    ~ScriptedDevice() override;
    ScriptedDevice(const ScriptedDevice&) = delete;
    ScriptedDevice& operator=(const ScriptedDevice&) = delete;

    void lines_changed(Nanos now, std::uint8_t levels, std::uint8_t changed) override;

    // The script ran off its end or reached stop_step.
    bool finished() const { return pc_ == stop_step; }
    // Index of the step running now (stop_step when finished).
    StepIndex step() const { return pc_; }
    // How many waits ran out of time.
    int timeouts() const { return timeouts_; }
    const std::vector<ReceivedByte>& received() const { return received_; }
    // Times noted by mark(id), in order.
    std::vector<Nanos> marks(int id) const;
    // The first time noted under `id`, or `never`.
    Nanos first_mark(int id) const;
    int source() const { return source_.index(); }
    // The script went round steps that never wait, without end, and was
    // stopped.
    bool ran_away() const { return ran_away_; }

  private:
    void run();
    void resume_at(Nanos when);
    void on_timeout();
    bool wait_met(const ScriptStep& s) const { return bus_.high(s.line) == s.high; }

    Bus& bus_;
    std::vector<ScriptStep> steps_;
    std::vector<int> repeats_left_;  // per repeat step; -1 = not started
    Nanos reaction_;
    BusSource source_;
    bool ran_away_ = false;
    StepIndex pc_ = 0;
    bool waiting_ = false;
    Bus::EventId pending_ = 0;  // a scheduled resume or time-out
    Nanos last_change_[4] = {0, 0, 0, 0};
    int timeouts_ = 0;

    std::uint8_t shift_ = 0;
    int bits_ = 0;
    bool byte_atn_ = false;
    bool byte_eoi_ = false;
    std::vector<ReceivedByte> received_;
    std::vector<std::pair<int, Nanos>> marks_;
};

}  // namespace sim
