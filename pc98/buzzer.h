// The PC-9801's buzzer, sounding while the system 8255's port C bit 3 is
// low; every change is kept with its virtual time.
#pragma once

#include <vector>

#include "pc98/clock.h"

namespace pc98 {

class Buzzer {
public:
    struct Event {
        Nanos at;
        bool on;
    };

    explicit Buzzer(const EventClock& clock) : clock_(clock) {}

    void Set(bool on) {
        if (on != on_) Change(on);
    }
    bool on() const { return on_; }
    const std::vector<Event>& log() const { return log_; }

private:
    // Out of line: the system port's writes call Set() on every change of
    // the channel's enables, and a change of the buzzer is rare.
    [[gnu::noinline]] void Change(bool on) {
        on_ = on;
        log_.push_back({clock_.now(), on});
    }

    const EventClock& clock_;
    bool on_ = false;
    std::vector<Event> log_;
};

}  // namespace pc98
