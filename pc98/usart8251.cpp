/*
 * Models the transmit path, control-write sequence and output-pin reporting of a serial chip.
 * Writes, CTS changes and finished characters alter the state, then UpdatePins reports changed
 * levels and LoadShiftRegister moves a held character on if it may start. The board must call
 * CharacterSent after each TxD, or the next character stays held.
 */
#include "pc98/usart8251.h"

namespace pc98 {

Usart8251::Usart8251(Pins& pins)
    : pins_(pins), pin_tx_rdy_(tx_rdy()), pin_rx_rdy_(rx_rdy()), pin_tx_empty_(tx_empty()), pin_rts_(rts()),
      pin_dtr_(dtr()) {}

void Usart8251::UpdatePins() {
    // The new level is stored before the callback runs, so a callback that re-enters the chip does
    // not get the same change twice.
    if (tx_rdy() != pin_tx_rdy_) pins_.TxRdy(pin_tx_rdy_ = tx_rdy());
    if (rx_rdy() != pin_rx_rdy_) pins_.RxRdy(pin_rx_rdy_ = rx_rdy());
    if (tx_empty() != pin_tx_empty_) pins_.TxEmpty(pin_tx_empty_ = tx_empty());
    if (rts() != pin_rts_) pins_.Rts(pin_rts_ = rts());
    if (dtr() != pin_dtr_) pins_.Dtr(pin_dtr_ = dtr());
}

int Usart8251::baud_factor() const {
    switch (mode_ & kBaudFactorMask) {
        case 1: return 1;
        case 3: return 64;
        default: return 16;
    }
}

void Usart8251::LoadShiftRegister() {
    if (shifting_ || !holding_full_) return;
    if (!holding_enabled_ && !(tx_enabled() && cts_)) return;
    holding_full_ = false;
    shifting_ = true;
    pins_.TxD(holding_ & DataMask());
    UpdatePins();
}

void Usart8251::WriteData(uint8_t value) {
    // A write while the holding register is full replaces its byte, as on
    // the chip; the driver polls TxRDY first. TxRDY falls with the write
    // and rises again when the shift register takes the character.
    holding_ = value;
    holding_full_ = true;
    // Sampled at the write, so this character still goes out if TxEN or CTS drops while it waits.
    holding_enabled_ = tx_enabled() && cts_;
    // Reporting before the load lets the board see TxRDY fall even when the shift register is free
    // and takes the character at once.
    UpdatePins();
    LoadShiftRegister();
}

void Usart8251::WriteControl(uint8_t value) {
    switch (control_) {
        case Control::Mode:
            mode_ = value;
            if ((value & kBaudFactorMask) != 0) {
                control_ = Control::Command;
            } else {
                // Mode 0x80 expects one sync character, 0x00 two; their values are discarded.
                control_ = (value & kSingleSync) ? Control::LastSyncCharacter : Control::SyncCharacter;
            }
            return;
        case Control::SyncCharacter:
            control_ = Control::LastSyncCharacter;
            return;
        case Control::LastSyncCharacter:
            control_ = Control::Command;
            return;
        case Control::Command:
            break;
    }
    if (value & kInternalReset) {
        control_ = Control::Mode;
        command_ = 0;
        errors_ = 0;
        rx_ready_ = false;
        UpdatePins();
        return;
    }
    command_ = static_cast<uint8_t>(value & ~(kErrorReset | kInternalReset));
    if (value & kErrorReset) errors_ = 0;
    UpdatePins();
    LoadShiftRegister();  // TxEN may have come on with a character held
}

void Usart8251::SetCts(bool on) {
    cts_ = on;
    UpdatePins();
    LoadShiftRegister();
}

void Usart8251::ReceiveWithFramingError(uint8_t byte) {
    if (!rx_enabled()) return;
    // Set before Receive raises RxRDY, so a status read from that callback already shows the
    // error.
    errors_ |= kFramingError;
    Receive(byte);
}

void Usart8251::CharacterSent() {
    shifting_ = false;
    UpdatePins();
    LoadShiftRegister();
}

}  // namespace pc98
