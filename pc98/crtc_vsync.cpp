#include "pc98/crtc_vsync.h"

namespace pc98 {

CrtcVsync::CrtcVsync(EventClock& clock, Pic8259& pic) : clock_(clock), pic_(pic) {
    source_ = clock_.AddSource(&CrtcVsync::OnBlank, this);
    clock_.Schedule(source_, clock_.now() + kPeriod);
}

void CrtcVsync::OnBlank(void* p, Nanos due) {
    auto* self = static_cast<CrtcVsync*>(p);
    ++self->blanks_;
    if (self->armed_) {
        self->armed_ = false;
        ++self->interrupts_;
        self->pic_.Pulse(kIrq);
    }
    self->clock_.Schedule(self->source_, due + kPeriod);
}

}  // namespace pc98
