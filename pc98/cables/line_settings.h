// Terminal settings for the host end of the line: raw, eight bits, no
// parity, one stop bit, at a bit rate the termios speed codes can say.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>

namespace pc98::cables {

// The speed code of exactly `bps`, if termios has one.
std::optional<speed_t> ExactSpeed(uint32_t bps);
// The fastest speed code not above `bps` (the slowest one if none is).
speed_t NearestSpeed(uint32_t bps);

// Raw 8N1 at `speed`: no echo, no line editing, no signals from the data,
// no software flow control, no output processing; reads return what is
// there. `modem_lines` false sets CLOCAL (a pseudo-terminal has none).
void MakeRaw(termios& t, speed_t speed, bool modem_lines);

}  // namespace pc98::cables
