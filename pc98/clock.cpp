#include "pc98/clock.h"

#include <cstdio>
#include <cstdlib>

namespace pc98 {

EventClock::Source EventClock::AddSource(Callback callback, void* context) {
    if (count_ == kMaxSources) {
        std::fprintf(stderr, "bkr98: too many event sources\n");
        std::abort();
    }
    sources_[count_] = Entry{kNever, callback, context};
    return count_++;
}

void EventClock::Schedule(Source source, Nanos at) {
    sources_[source].at = at;
    if (at < next_due_) {
        next_due_ = at;
    } else {
        Recompute();
    }
}

void EventClock::Cancel(Source source) {
    if (sources_[source].at == kNever) return;
    sources_[source].at = kNever;
    Recompute();
}

void EventClock::Recompute() {
    Nanos m = kNever;
    for (int i = 0; i < count_; ++i) {
        if (sources_[i].at < m) m = sources_[i].at;
    }
    next_due_ = m;
}

void EventClock::RunDue() {
    while (next_due_ <= now_) {
        int first = -1;
        for (int i = 0; i < count_; ++i) {
            if (sources_[i].at == next_due_) {
                first = i;
                break;
            }
        }
        Entry& e = sources_[first];
        const Nanos due = e.at;
        e.at = kNever;
        Recompute();
        e.callback(e.context, due);
    }
}

}  // namespace pc98
