#include "pc98/cables/stream_cable.h"

namespace pc98::cables {

void StreamCable::Service() {
    if (!line_.is_open()) return;
    const bool got = line_.Fill();
    line_.FlushOutput();
    UpdateCarrier();
    if (got && port_) port_->DataAvailable();
}

bool StreamCable::Receive(uint8_t& byte) {
    const bool got = line_.Take(byte);
    if (got && !line_.has_input()) UpdateCarrier();
    return got;
}

void StreamCable::UpdateCarrier() {
    const bool on = line_.is_open() && (!line_.ended() || line_.has_input());
    if (on == carrier_) return;
    carrier_ = on;
    if (port_) port_->CarrierChanged();
}

void StreamCable::Close() {
    line_.Close();
    UpdateCarrier();
}

}  // namespace pc98::cables
