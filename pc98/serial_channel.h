// One RS-232C channel of the PC-9801: its 8251A, the interrupt-enable bits
// that gate the 8251's RxRDY/TxRDY/TxEMPTY onto an IRQ line, the carrier
// input, and the line itself, which carries one byte every ten bit times
// between the 8251 and the cable.
//
//   channel 0 (internal)  data 30h  command/status 32h  IRQ 4  (enables: 8255 port C)
//   channel 1 (extension) data B1h  command/status B3h  IRQ 5  control/signals B0h
//   channel 2 (extension) data B9h  command/status BBh  IRQ 3  control/signals B2h
#pragma once

#include <cstdint>

#include "pc98/cable.h"
#include "pc98/clock.h"
#include "pc98/io_bus.h"
#include "pc98/pic8259.h"
#include "pc98/usart8251.h"

namespace pc98 {

class SerialChannel : public Usart8251::Pins, public CablePort {
public:
    // Interrupt-enable bits, laid out as the 8255's port C bits 0-2 (and
    // as an extension board's mask register).
    static constexpr uint8_t kRxReadyEnable = 0x01;   // RXRE
    static constexpr uint8_t kTxEmptyEnable = 0x02;   // TXEE
    static constexpr uint8_t kTxReadyEnable = 0x04;   // TXRE
    // Signal input bits (active low).
    static constexpr uint8_t kCarrierDetectLow = 0x20;  // CD#
    static constexpr uint8_t kClearToSendLow = 0x40;    // CS#
    static constexpr uint8_t kRingIndicatorLow = 0x80;  // CI#

    // How the board wires each channel. The programs of the machine, its
    // BIOS among them, address the channels by platform/rs232c.h; the
    // board keeps a table of its own, so that a wrong port there meets a
    // board that does not answer on it, as a real one would not.
    struct Wiring {
        uint16_t data_port;
        uint16_t command_port;
        int control_port;  // -1: enables and signals live in the system 8255
        int irq;
        const char* name;
    };
    static constexpr Wiring kInternal{0x30, 0x32, -1, 4, "channel 0"};
    static constexpr Wiring kExtension1{0xB1, 0xB3, 0xB0, 5, "channel 1"};
    static constexpr Wiring kExtension2{0xB9, 0xBB, 0xB2, 3, "channel 2"};

    SerialChannel(const Wiring& wiring, EventClock& clock, Pic8259& pic);

    void MapPorts(IoBus& bus);
    const Wiring& wiring() const { return wiring_; }
    Usart8251& usart() { return usart_; }

    // The bit rate as the 8251's clock gives it with the x16 factor the
    // BIOS programs; the mode byte's factor and character stretch it.
    void SetBitRate(uint32_t bits_per_second);
    uint32_t bit_rate() const { return bps_; }
    // Where a mode that is not 8N1 x16 is told, as one line.
    void SetTrace(void (*trace)(void* context, const char* line), void* context) {
        trace_ = trace;
        trace_context_ = context;
    }

    void Plug(Cable* cable);
    Cable* cable() const { return cable_; }
    void ForceCarrier(bool on) { force_carrier_ = on; }

    void SetInterruptEnables(uint8_t bits) {
        bits &= kRxReadyEnable | kTxEmptyEnable | kTxReadyEnable;
        if (bits == enables_) return;  // the receive interrupt writes some of them on every byte
        enables_ = bits;
        UpdateIrq();
    }
    uint8_t interrupt_enables() const { return enables_; }
    uint8_t SignalInputs() const;  // CD#, CS#, CI# in bits 5-7, others high
    bool carrier() const;
    // The cable's CTS, which the board wires to the 8251's CTS input and to
    // CS# among the signal inputs (MAME's pc9801 driver wires the internal
    // channel so; the extension boards are taken to be wired alike).
    bool clear_to_send() const { return cable_ && cable_->ClearToSend(); }
    // Whether the carrier has been there since the cable was plugged: a far
    // end that came and went already did connect.
    bool connected() const { return connected_ || carrier(); }

    // Bytes the line carried into the 8251 and out of it.
    uint64_t bytes_received() const { return bytes_received_; }
    uint64_t bytes_sent() const { return bytes_sent_; }

    // The ports, each one register: the 8251's data and its status or
    // control; an extension board's signal inputs and interrupt mask.
    uint8_t ReadData() { return usart_.ReadData(); }
    uint8_t ReadStatus() const { return usart_.ReadStatus(); }
    void WriteData(uint8_t value) { usart_.WriteData(value); }
    void WriteControl(uint8_t value);
    // An extension board's interrupt control is a plain mask register,
    // written whole: NP2kai's PC-9861K stores the byte as it comes
    // (cbus/pc9861k.c, pc9861k_ob0), and a driver keeps a copy of it to
    // change one bit. Bit set/reset bytes belong to the system 8255.
    void WriteMask(uint8_t value) { SetInterruptEnables(value); }

    // DTR off for this long hangs the line up, as a modem set to AT&D2
    // drops the call once DTR has been off for its S25 time (Hayes: 5
    // hundredths of a second unless set). The 8251's reset, which drops
    // DTR for a moment, does not.
    static constexpr Nanos kDtrHangUpTime = 50 * kMillisecond;
    // How often DTR has hung up a line that had a carrier.
    int dtr_hang_ups() const { return dtr_hang_ups_; }

    // Usart8251::Pins: TxRDY, RxRDY and TxEMPTY are gated onto the IRQ
    // line by the enable bits; RTS lets the cable send; DTR held off hangs
    // it up.
    void TxRdy(bool on) override { SetPin(kTxReadyEnable, on); }
    void RxRdy(bool on) override { SetPin(kRxReadyEnable, on); }
    void TxEmpty(bool on) override { SetPin(kTxEmptyEnable, on); }
    void Rts(bool on) override {
        if (on) PumpReceive(clock_.now());
    }
    void Dtr(bool on) override;
    void TxD(uint8_t character) override;
    // CablePort
    void DataAvailable() override;
    void CarrierChanged() override { connected_ = connected_ || carrier(); }
    void ClearToSendChanged() override { usart_.SetCts(clear_to_send()); }
    const EventClock& clock() const override { return clock_; }
    Nanos byte_time() const override { return byte_time_; }
    void WakeAt(Nanos at) override { clock_.Schedule(wake_source_, at); }

private:
    static void OnRxArrival(void* self, Nanos due);
    static void OnTxDone(void* self, Nanos due);
    static void OnCableWake(void* self, Nanos due);
    static void OnDtrOff(void* self, Nanos due);
    void PumpReceive(Nanos earliest);
    // The time one character takes on the line: its start bit, data bits,
    // parity and stop bits as the mode byte says, at the clock's rate.
    void UpdateCharacterTime();
    void TraceMode() const;
    void SetPin(uint8_t enable_bit, bool on) {
        pins_ = static_cast<uint8_t>(on ? pins_ | enable_bit : pins_ & ~enable_bit);
        UpdateIrq();
    }
    void UpdateIrq() {
        const bool level = (pins_ & enables_) != 0;
        if (level == irq_level_) return;
        irq_level_ = level;
        pic_.SetLine(wiring_.irq, level);
    }

    Wiring wiring_;
    EventClock& clock_;
    Pic8259& pic_;
    Usart8251 usart_;
    Cable* cable_ = nullptr;
    bool force_carrier_ = false;
    bool connected_ = false;
    uint8_t enables_ = 0;
    uint8_t pins_ = 0;  // the 8251's interrupt pins, each at its enable bit
    bool irq_level_ = false;
    uint32_t bps_ = 38400;
    Nanos byte_time_ = 0;
    void (*trace_)(void*, const char*) = nullptr;
    void* trace_context_ = nullptr;

    EventClock::Source rx_source_;
    EventClock::Source tx_source_;
    EventClock::Source wake_source_;
    EventClock::Source dtr_source_;
    int dtr_hang_ups_ = 0;
    bool rx_busy_ = false;
    uint8_t rx_byte_ = 0;
    Nanos rx_line_free_ = 0;
    uint8_t tx_byte_ = 0;
    Nanos tx_line_free_ = 0;
    // While the last character's stop bit is being handled: its end, where
    // a character the chip had waiting starts.
    Nanos tx_resume_at_ = kNever;
    uint64_t bytes_received_ = 0;
    uint64_t bytes_sent_ = 0;
};

}  // namespace pc98
