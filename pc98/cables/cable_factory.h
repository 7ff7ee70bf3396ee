// The cables a user names on the command line.
//
//   exec:COMMAND            a child process on a pseudo-terminal set to the speed
//   pty                     a pseudo-terminal; its slave's path is printed
//   tcp:HOST:PORT           a TCP connection
//   listen:[HOST:]PORT      the first TCP connection accepted there
//   serial:DEVICE           a serial device, raw, at the speed, RTS/CTS
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "pc98/cable.h"

namespace pc98::cables {

struct CableOptions {
    uint32_t bit_rate = 38400;
    std::FILE* messages = stderr;  // where the pty's path and the like are told
};

// Null, with `error` set, if the spec is wrong or the cable cannot be opened.
std::unique_ptr<Cable> MakeCable(const std::string& spec, const CableOptions& options,
                                 std::string& error);

// Wraps `inner` in a cable that damages the traffic as `spec` says (see the
// README's command-line page).
std::unique_ptr<Cable> MakeFaultCable(std::unique_ptr<Cable> inner, const std::string& spec,
                                      std::string& error);

}  // namespace pc98::cables
