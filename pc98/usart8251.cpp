#include "pc98/usart8251.h"

namespace pc98 {

Usart8251::Usart8251(Listener& listener) : listener_(listener) {}

uint8_t Usart8251::ReadData() {
    const bool was = rx_ready_;
    rx_ready_ = false;
    if (was) listener_.UsartChanged();
    return rx_data_;
}

void Usart8251::WriteData(uint8_t value) {
    // A write while the holding register is full replaces its byte, as on
    // the chip; the driver polls TxRDY first.
    holding_ = value;
    holding_full_ = true;
    listener_.UsartChanged();
}

uint8_t Usart8251::ReadStatus() const {
    uint8_t s = errors_ | kDsr;
    if (!holding_full_) s |= kTxReady;
    if (rx_ready_) s |= kRxReady;
    if (tx_empty()) s |= kTxEmpty;
    return s;
}

void Usart8251::WriteControl(uint8_t value) {
    if (expect_mode_) {
        mode_ = value;
        expect_mode_ = false;
        return;
    }
    if (value & kInternalReset) {
        expect_mode_ = true;
        command_ = 0;
        errors_ = 0;
        rx_ready_ = false;
        listener_.UsartChanged();
        return;
    }
    command_ = static_cast<uint8_t>(value & ~(kErrorReset | kInternalReset));
    if (value & kErrorReset) errors_ = 0;
    listener_.UsartChanged();
}

void Usart8251::Receive(uint8_t byte) {
    if (!rx_enabled()) return;
    if (rx_ready_) {
        errors_ |= kOverrunError;  // the unread character is lost
        ++overruns_;
    }
    rx_data_ = byte;
    rx_ready_ = true;
    listener_.UsartChanged();
}

void Usart8251::ReceiveWithFramingError(uint8_t byte) {
    if (!rx_enabled()) return;
    errors_ |= kFramingError;
    Receive(byte);
}

bool Usart8251::StartTransmit(uint8_t& byte) {
    if (shifting_ || !holding_full_ || !tx_enabled()) return false;
    byte = holding_;
    holding_full_ = false;
    shifting_ = true;
    listener_.UsartChanged();
    return true;
}

void Usart8251::TransmitDone() {
    shifting_ = false;
    listener_.UsartChanged();
}

}  // namespace pc98
