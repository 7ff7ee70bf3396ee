// A clock of the machine's owner: calls `tick` every `period` of virtual
// time, at a boundary as any event, whatever the programs of the machine
// are doing meanwhile (a user at the keyboard, a view of the screen).
#pragma once

#include "pc98/clock.h"

namespace pc98 {

class Ticker {
public:
    Ticker(EventClock& clock, Nanos period, void (*tick)(void* context), void* context)
        : clock_(clock), period_(period), tick_(tick), context_(context) {
        source_ = clock_.AddSource(&Ticker::OnTick, this);
        clock_.Schedule(source_, clock_.now() + period_);
    }
    ~Ticker() { Stop(); }
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    void Stop() { clock_.Cancel(source_); }

private:
    static void OnTick(void* self, Nanos due) {
        auto& t = *static_cast<Ticker*>(self);
        t.clock_.Schedule(t.source_, due + t.period_);
        t.tick_(t.context_);
    }

    EventClock& clock_;
    Nanos period_;
    void (*tick_)(void*);
    void* context_;
    EventClock::Source source_;
};

}  // namespace pc98
