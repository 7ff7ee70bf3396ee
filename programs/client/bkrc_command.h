// BKRC's command line: one command letter, in either case, and the
// argument its request takes.
//
//   BKRC                  whether BKR is resident, and busy
//   BKRC Z | T | Y | V    a download: ZModem, YMODEM batch, YMODEM, Quick Van
//   BKRC X NAME           an XMODEM download into NAME (K: XMODEM-1K)
//   BKRC N HOST           the host name for the log: the rest of the line
//   BKRC D PATH           the download directory
//   BKRC W N              the Quick Van limit, 0 to 255
//   BKRC R                abort the running download
//   BKRC ?                the usage text (also -? and /?)
#pragma once

#include <cstdint>

namespace programs {

// The longest command tail DOS passes: 127 bytes before its CR.
inline constexpr int kCommandTailRoom = 127;

struct BkrcCommand {
    enum class Kind {
        Status,       // no command
        Request,      // a request to BKR
        Usage,        // ?
        BadArgument,  // anything else
        PathTooLong,  // D with a path BKR would not take
    };
    Kind kind = Kind::BadArgument;
    uint8_t code = 0;  // Request: BKR's request code (DH)
    uint8_t dl = 0;    // W: the limit
    // X, K, N, D: the argument, without its end.
    uint8_t text[kCommandTailRoom] = {};
    int length = 0;
};

// The command of the tail's `length` bytes (the PSP's tail without its
// length byte and CR).
BkrcCommand ParseBkrcCommand(const uint8_t* tail, int length);

}  // namespace programs
