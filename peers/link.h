// The far end of the line as a sender sees it: read with a time-out, write,
// and drop output not yet sent. A sender written against it runs in-process
// in virtual time or as a host program on a real descriptor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc98/clock.h"

namespace peers {

using pc98::Nanos;

class Link {
public:
    virtual ~Link() = default;

    // The next byte from the receiver, waiting at most `timeout`; -1 if
    // none came.
    virtual int Read(Nanos timeout) = 0;
    virtual void Write(const uint8_t* data, std::size_t n) = 0;
    void Write(uint8_t b) { Write(&b, 1); }
    // Drops what was written but has not gone out yet (what a sender does
    // with its output queue when the receiver asks to start again).
    virtual void FlushOutput() = 0;
    virtual Nanos Now() const = 0;
    // Waits `d` with nothing to do.
    virtual void Sleep(Nanos d) = 0;
};

// Code that runs at the far end of a line.
class Peer {
public:
    virtual ~Peer() = default;
    virtual void Run(Link& link) = 0;
};

}  // namespace peers
