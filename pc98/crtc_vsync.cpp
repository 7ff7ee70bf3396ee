#include "pc98/crtc_vsync.h"

namespace pc98 {

CrtcVsync::CrtcVsync(EventClock& clock, Pic8259& pic) : clock_(clock), pic_(pic) {
    source_ = clock_.AddSource(&CrtcVsync::OnBlank, this);
    clock_.Schedule(source_, clock_.now() + kPeriod);
}

uint8_t CrtcVsync::ReadGdcStatus() const {
    const bool in_sync = sync_started_ != kNever && clock_.now() - sync_started_ < kSyncLength;
    return static_cast<uint8_t>(kStatusFifoEmpty | (in_sync ? kStatusVsync : 0));
}

void CrtcVsync::OnBlank(void* p, Nanos due) {
    auto* self = static_cast<CrtcVsync*>(p);
    ++self->blanks_;
    self->sync_started_ = due;
    if (self->armed_) {
        self->armed_ = false;
        ++self->interrupts_;
        self->pic_.Pulse(kIrq);
    }
    self->clock_.Schedule(self->source_, due + kPeriod);
}

}  // namespace pc98
