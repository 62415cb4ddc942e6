// The PC's side of the bus as scripts for a ScriptedDevice: the command
// sequences a controller sends, built from the scripted talker and
// listener steps.
#pragma once

#include <initializer_list>

#include "testkit/scripted_device.h"

namespace sim::test {

constexpr Nanos us = 1000;
constexpr Nanos ms = 1000 * us;

// ATN pulled, then the command bytes; ATN stays pulled.
inline Script& under_atn(Script& s, std::initializer_list<std::uint8_t> bytes,
                         const TalkerTiming& t = {}) {
    s.release(Line::data).pull(Line::atn).pull(Line::clk);
    s.wait_low(Line::data);  // a device answers
    for (std::uint8_t b : bytes) s.send_byte(b, false, t);
    return s;
}

// LISTEN, secondary, the data (EOI on the last), UNLISTEN, lines released.
inline Script& listen_sequence(Script& s, int device, std::uint8_t secondary,
                               std::initializer_list<std::uint8_t> data,
                               const TalkerTiming& t = {}) {
    under_atn(s, {std::uint8_t(0x20 + device), secondary}, t);
    s.delay(40 * us).release(Line::atn);
    std::size_t i = 0;
    for (std::uint8_t b : data) s.send_byte(b, ++i == data.size(), t);
    s.pull(Line::atn).send_byte(0x3F, false, t).delay(40 * us);
    return s.release(Line::atn).delay(40 * us).release(Line::clk);
}

// TALK, secondary, the turnaround; the drive holds CLK afterwards.
inline Script& talk_sequence(Script& s, int device, std::uint8_t secondary,
                             const TalkerTiming& t = {}) {
    under_atn(s, {std::uint8_t(0x40 + device), secondary}, t);
    s.pull(Line::data).delay(67 * us).release(Line::atn).delay(25 * us).release(Line::clk);
    return s.wait_low(Line::clk);
}

// UNTALK from the listener's seat (it holds DATA), lines released.
inline Script& untalk(Script& s, const TalkerTiming& t = {}) {
    s.pull(Line::clk);
    under_atn(s, {0x5F}, t);
    return s.delay(40 * us).release(Line::atn).delay(40 * us).release(Line::clk);
}

}  // namespace sim::test
