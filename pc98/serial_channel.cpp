#include "pc98/serial_channel.h"

#include <algorithm>
#include <cstdio>

namespace pc98 {

SerialChannel::SerialChannel(const Wiring& wiring, EventClock& clock, Pic8259& pic)
    : wiring_(wiring), clock_(clock), pic_(pic), usart_(*this) {
    rx_source_ = clock_.AddSource(&SerialChannel::OnRxArrival, this);
    tx_source_ = clock_.AddSource(&SerialChannel::OnTxDone, this);
    wake_source_ = clock_.AddSource(&SerialChannel::OnCableWake, this);
    dtr_source_ = clock_.AddSource(&SerialChannel::OnDtrOff, this);
    SetPin(kRxReadyEnable, usart_.rx_rdy());
    SetPin(kTxEmptyEnable, usart_.tx_empty());
    SetPin(kTxReadyEnable, usart_.tx_rdy());
    SetBitRate(bps_);
    // An extension board's receive interrupt is on, as the foreground's
    // communications driver left it; the internal channel's enable lives in
    // the system 8255, which sets it.
    if (wiring_.control_port >= 0) enables_ = kRxReadyEnable;
}

void SerialChannel::MapPorts(IoBus& bus) {
    bus.Map<&SerialChannel::ReadData, &SerialChannel::WriteData>(wiring_.data_port, *this);
    bus.Map<&SerialChannel::ReadStatus, &SerialChannel::WriteControl>(wiring_.command_port, *this);
    if (wiring_.control_port >= 0) {
        bus.Map<&SerialChannel::SignalInputs, &SerialChannel::WriteMask>(static_cast<uint16_t>(wiring_.control_port),
                                                                         *this);
    }
}

void SerialChannel::SetBitRate(uint32_t bits_per_second) {
    bps_ = bits_per_second;
    UpdateCharacterTime();
}

void SerialChannel::UpdateCharacterTime() {
    // A synchronous mode's characters have no framing of their own; the
    // line keeps the timing it had.
    if (usart_.synchronous()) return;
    const int half_bits = 2 * (1 + usart_.data_bits() + (usart_.parity() ? 1 : 0)) + usart_.stop_half_bits();
    // bps_ is the rate at x16: a bit lasts factor / 16 of 1 / bps_.
    const Nanos numerator = static_cast<Nanos>(half_bits) * usart_.baud_factor() * kSecond;
    const Nanos denominator = static_cast<Nanos>(2 * 16) * bps_;
    byte_time_ = (numerator + denominator / 2) / denominator;
}

void SerialChannel::TraceMode() const {
    if (!trace_) return;
    const uint8_t mode = usart_.mode();
    char line[128];
    if (usart_.synchronous()) {
        std::snprintf(line, sizeof line, "%s: 8251 mode %02Xh, synchronous: not modelled, the line keeps its timing",
                      wiring_.name, mode);
    } else {
        static constexpr const char* kStop[] = {"1", "1", "1.5", "2"};
        const char parity = !usart_.parity() ? 'N' : (mode & Usart8251::kEvenParity) ? 'E' : 'O';
        std::snprintf(line, sizeof line, "%s: 8251 mode %02Xh, %d%c%s x%d: %lld ns a character", wiring_.name, mode,
                      usart_.data_bits(), parity, kStop[(mode >> Usart8251::kStopShift) & 3], usart_.baud_factor(),
                      static_cast<long long>(byte_time_));
    }
    trace_(trace_context_, line);
}

void SerialChannel::Plug(Cable* cable) {
    clock_.Cancel(wake_source_);
    cable_ = cable;
    connected_ = carrier();
    if (cable_) cable_->Plug(*this);
    usart_.SetCts(clear_to_send());
    if (cable_) DataAvailable();
}

void SerialChannel::Dtr(bool on) {
    if (on) {
        clock_.Cancel(dtr_source_);
    } else {
        clock_.Schedule(dtr_source_, clock_.now() + kDtrHangUpTime);
    }
}

void SerialChannel::OnDtrOff(void* p, Nanos) {
    auto* self = static_cast<SerialChannel*>(p);
    if (!self->cable_ || self->usart_.dtr() || !self->cable_->Carrier()) return;
    ++self->dtr_hang_ups_;
    self->cable_->Close();
}

bool SerialChannel::carrier() const { return force_carrier_ || (cable_ && cable_->Carrier()); }

uint8_t SerialChannel::SignalInputs() const {
    uint8_t s = 0xFF;
    if (carrier()) s &= static_cast<uint8_t>(~kCarrierDetectLow);
    if (clear_to_send()) s &= static_cast<uint8_t>(~kClearToSendLow);
    return s;
}

void SerialChannel::WriteControl(uint8_t value) {
    const bool mode_byte = usart_.expecting_mode();
    usart_.WriteControl(value);
    if (mode_byte) {
        UpdateCharacterTime();
        if (value != Usart8251::kMode8N1x16) TraceMode();
    }
}

void SerialChannel::DataAvailable() { PumpReceive(clock_.now()); }

void SerialChannel::PumpReceive(Nanos earliest) {
    if (rx_busy_ || !cable_) return;
    if (!usart_.rts() && !cable_->IgnoresRts()) return;
    uint8_t b;
    if (!cable_->Receive(b)) return;
    rx_busy_ = true;
    rx_byte_ = b;
    clock_.Schedule(rx_source_, std::max(earliest, rx_line_free_) + byte_time_);
}

void SerialChannel::TxD(uint8_t character) {
    tx_byte_ = character;
    const Nanos start = tx_resume_at_ != kNever ? tx_resume_at_ : clock_.now();
    clock_.Schedule(tx_source_, std::max(start, tx_line_free_) + byte_time_);
}

void SerialChannel::OnRxArrival(void* p, Nanos due) {
    auto* self = static_cast<SerialChannel*>(p);
    self->rx_busy_ = false;
    self->rx_line_free_ = due;
    ++self->bytes_received_;
    self->usart_.Receive(self->rx_byte_);
    self->PumpReceive(due);  // back to back while the cable has more
}

void SerialChannel::OnCableWake(void* p, Nanos) {
    auto* self = static_cast<SerialChannel*>(p);
    if (self->cable_) self->cable_->Wake();
}

void SerialChannel::OnTxDone(void* p, Nanos due) {
    auto* self = static_cast<SerialChannel*>(p);
    self->tx_line_free_ = due;
    ++self->bytes_sent_;
    if (self->cable_) self->cable_->Transmit(self->tx_byte_);
    self->tx_resume_at_ = due;
    self->usart_.CharacterSent();
    self->tx_resume_at_ = kNever;
}

}  // namespace pc98
