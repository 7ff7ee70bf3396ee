#include "pc98/cables/telnet_cable.h"

#include "pc98/cables/tcp_cable.h"

namespace pc98::cables {

std::unique_ptr<TelnetCable> TelnetCable::Connect(const std::string& host, const std::string& port,
                                                  std::string& error) {
    const int fd = ConnectTcp(host, port, kConnectTimeoutMs, error);
    if (fd < 0) return nullptr;
    std::unique_ptr<TelnetCable> cable(new TelnetCable);
    cable->line_.Open(fd);
    cable->Send(cable->telnet_.Opening());
    return cable;
}

void TelnetCable::Send(const std::string& bytes) {
    for (char c : bytes) line_.Send(static_cast<uint8_t>(c));
}

bool TelnetCable::Decode() {
    bool got = false;
    std::string data, reply;
    uint8_t b;
    while (data_.size() < FdLine::kInputCapacity && line_.Take(b)) {
        data.clear();
        telnet_.FromNetwork(b, data, reply);
        data_.insert(data_.end(), data.begin(), data.end());
        got = got || !data.empty();
    }
    Send(reply);
    return got;
}

void TelnetCable::Service() {
    if (!line_.is_open()) return;
    line_.Fill();
    const bool got = Decode();
    line_.FlushOutput();
    UpdateCarrier();
    if (got && port_) port_->DataAvailable();
}

bool TelnetCable::Receive(uint8_t& byte) {
    if (data_.empty()) Decode();
    if (data_.empty()) return false;
    byte = data_.front();
    data_.pop_front();
    if (data_.empty()) UpdateCarrier();
    return true;
}

void TelnetCable::Transmit(uint8_t byte) {
    std::string out;
    telnet_.ToNetwork(byte, out);
    Send(out);
}

void TelnetCable::UpdateCarrier() {
    const bool on = line_.is_open() && (!line_.ended() || line_.has_input() || !data_.empty());
    if (on == carrier_) return;
    carrier_ = on;
    if (port_) port_->CarrierChanged();
}

void TelnetCable::Close() {
    line_.Close();
    data_.clear();
    UpdateCarrier();
}

}  // namespace pc98::cables
