#include "pc98/cables/pty_cable.h"

#include "pc98/cables/line_settings.h"

namespace pc98::cables {

std::unique_ptr<PtyCable> PtyCable::Open(const CableOptions& options, std::string& error) {
    std::unique_ptr<PtyCable> cable(new PtyCable);
    if (!cable->pty_.Open(NearestSpeed(options.bit_rate), error)) return nullptr;
    // Having been open once and closed again, the slave now reads as hung
    // up until a program opens it (a slave never opened does not).
    cable->pty_.ReleaseSlave();
    if (options.messages) {
        std::fprintf(options.messages, "bkr98: line on %s\n", cable->slave_path().c_str());
        std::fflush(options.messages);
    }
    return cable;
}

void PtyCable::Service() {
    if (pty_.fd() < 0) return;
    const bool got = pty_.Service();
    serviced_ = true;
    UpdateCarrier();
    if (got && port_) port_->DataAvailable();
}

bool PtyCable::Receive(uint8_t& byte) {
    const bool got = pty_.Take(byte);
    if (got && !pty_.has_input()) UpdateCarrier();
    return got;
}

void PtyCable::Transmit(uint8_t byte) {
    if (carrier_) pty_.Send(byte);  // with nobody on the line it goes nowhere
}

void PtyCable::UpdateCarrier() {
    const bool on = pty_.fd() >= 0 && serviced_ && (!pty_.hung_up() || pty_.has_input());
    if (on == carrier_) return;
    carrier_ = on;
    if (port_) port_->CarrierChanged();
}

void PtyCable::Close() {
    pty_.Close();
    UpdateCarrier();
}

}  // namespace pc98::cables
