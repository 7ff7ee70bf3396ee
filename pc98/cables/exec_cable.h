// exec:COMMAND — a child process (/bin/sh -c COMMAND) whose stdin and stdout
// are pseudo-terminals set raw to the line's speed, so that lrzsz's sz, sx
// and sb see a serial line and pick their block size from it. The child
// runs in a session of its own: the terminal's Ctrl-C reaches bkr98 only.
// Its stderr stays ours, unless the options give it another.
//
// Stdin and stdout are two pseudo-terminals. On a serial port, tcdrain()
// waits until the line has sent everything, so a sender's tcflush() after
// it drops nothing; on a pseudo-terminal tcdrain() returns at once, and the
// flush would drop what the sender wrote last, its cancel sequence. lrzsz
// drains and flushes its stdin's terminal when it ends (after a signal too),
// so with stdout on a terminal of its own every byte it sent reaches the
// line; a flush of stdout itself (a sender going back for a resend) still
// drops what the line has not carried yet.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "pc98/cable.h"
#include "pc98/cables/cable_factory.h"
#include "pc98/cables/pty_master.h"

namespace pc98::cables {

class ExecCable : public Cable {
public:
    static std::unique_ptr<ExecCable> Start(const std::string& command, const CableOptions& options,
                                            std::string& error);
    ~ExecCable() override;

    pid_t pid() const { return pid_; }
    bool exited() const { return exited_; }
    int exit_status() const { return status_; }  // as waitpid() gave it
    uint64_t flushed_bytes() const { return output_.flushed() + terminal_.flushed(); }
    const std::string& slave_path() const { return terminal_.slave_path(); }

    bool Receive(uint8_t& byte) override;
    void Transmit(uint8_t byte) override;
    // On while the child runs, and after it has left until everything it
    // wrote has been taken.
    bool Carrier() const override { return carrier_; }
    bool RealTime() const override { return true; }
    int PollFd() const override { return output_.wants_input() ? output_.fd() : -1; }
    bool Holding() const override { return output_.holding(); }
    std::size_t Pending() const override { return output_.pending(); }
    void Service() override;
    // The child gets end of file and a hang-up; if it, or anything it
    // started, does not leave within the grace, its group gets SIGTERM,
    // then SIGKILL. It is always reaped.
    void Close() override;

private:
    ExecCable() = default;
    bool Reap();
    bool WaitForExit(std::chrono::milliseconds limit);
    // Until no process is left in the child's group.
    bool WaitForGroupExit(std::chrono::steady_clock::time_point until);
    void UpdateCarrier();

    PtyMaster terminal_;  // stdin, the controlling terminal
    PtyMaster output_;    // stdout
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    bool closed_ = false;
    bool carrier_ = true;
    std::chrono::milliseconds grace_{2000};
};

}  // namespace pc98::cables
