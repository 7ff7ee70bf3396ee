// The 8251A USART, asynchronous mode only, as far as the RS-232C channels
// of the PC-9801 use it: one receive buffer, a transmit holding register in
// front of the shift register, mode/command sequencing and the status bits.
// The board sees the chip through its output pins, each reported when it
// changes; the line's timing (the baud clock) belongs to the board.
#pragma once

#include <algorithm>
#include <cstdint>

namespace pc98 {

class Usart8251 {
public:
    // Command instruction bits.
    static constexpr uint8_t kTxEnable = 0x01;
    static constexpr uint8_t kDtr = 0x02;
    static constexpr uint8_t kRxEnable = 0x04;
    static constexpr uint8_t kSendBreak = 0x08;
    static constexpr uint8_t kErrorReset = 0x10;
    static constexpr uint8_t kRts = 0x20;
    static constexpr uint8_t kInternalReset = 0x40;
    static constexpr uint8_t kEnterHunt = 0x80;

    // Mode instruction bits.
    static constexpr uint8_t kBaudFactorMask = 0x03;  // 00 synchronous, 01 x1, 10 x16, 11 x64
    static constexpr uint8_t kLengthShift = 2;        // bits 3-2: 5 to 8 data bits
    static constexpr uint8_t kParityEnable = 0x10;
    static constexpr uint8_t kEvenParity = 0x20;
    static constexpr uint8_t kStopShift = 6;          // bits 7-6: -, 1, 1.5, 2 stop bits
    static constexpr uint8_t kSingleSync = 0x80;      // synchronous: one sync character, not two
    static constexpr uint8_t kMode8N1x16 = 0x4E;      // as the BIOS programs the RS-232C channels

    // Status bits.
    static constexpr uint8_t kTxReady = 0x01;
    static constexpr uint8_t kRxReady = 0x02;
    static constexpr uint8_t kTxEmpty = 0x04;
    static constexpr uint8_t kParityError = 0x08;
    static constexpr uint8_t kOverrunError = 0x10;
    static constexpr uint8_t kFramingError = 0x20;
    static constexpr uint8_t kSyncBreakDetect = 0x40;
    static constexpr uint8_t kDsr = 0x80;
    static constexpr uint8_t kErrorBits = kParityError | kOverrunError | kFramingError;

    // The output pins, each told its new level (true: asserted) when it
    // changes; TxD when a character leaves the holding register for the
    // shift register and starts out on the line.
    class Pins {
    public:
        virtual ~Pins() = default;
        virtual void TxRdy(bool on) = 0;    // the holding register is free, TxEN and CTS are on
        virtual void RxRdy(bool on) = 0;    // a character waits to be read
        virtual void TxEmpty(bool on) = 0;  // nothing held, nothing shifting
        virtual void Rts(bool on) = 0;
        virtual void Dtr(bool on) = 0;
        virtual void TxD(uint8_t character) = 0;
    };

    explicit Usart8251(Pins& pins);

    // Port side.
    uint8_t ReadData() {
        if (rx_ready_) {
            rx_ready_ = false;
            pins_.RxRdy(pin_rx_rdy_ = false);
        }
        return rx_data_;
    }
    void WriteData(uint8_t value);
    uint8_t ReadStatus() const {
        uint8_t s = errors_ | kDsr;
        if (!holding_full_) s |= kTxReady;
        if (rx_ready_) s |= kRxReady;
        if (tx_empty()) s |= kTxEmpty;
        return s;
    }
    void WriteControl(uint8_t value);

    // Line side.
    // The CTS input (true: asserted). The transmitter starts a character
    // only while CTS and TxEN are on; one written while both were on goes
    // out even if they drop before it starts (8251A datasheet, CTS).
    void SetCts(bool on);
    void Receive(uint8_t byte) {                   // a character has been assembled
        if (!rx_enabled()) return;
        if (rx_ready_) {
            errors_ |= kOverrunError;  // the unread character is lost
            ++overruns_;
        }
        rx_data_ = byte & DataMask();
        if (!rx_ready_) {
            rx_ready_ = true;
            pins_.RxRdy(pin_rx_rdy_ = true);
        }
    }
    void ReceiveWithFramingError(uint8_t byte);    // ... with a bad stop bit
    void CharacterSent();                          // the shift register's stop bit has gone out

    // The pins' levels. TxRDY the pin is gated by TxEN and CTS; TxRDY the
    // status bit only tells that the holding register is free (8251A
    // datasheet, the note to the status read format).
    bool tx_rdy() const { return !holding_full_ && tx_enabled() && cts_; }
    bool rx_rdy() const { return rx_ready_; }
    bool tx_empty() const { return !holding_full_ && !shifting_; }
    bool rts() const { return (command_ & kRts) != 0; }
    bool dtr() const { return (command_ & kDtr) != 0; }

    bool tx_enabled() const { return (command_ & kTxEnable) != 0; }
    bool cts() const { return cts_; }
    bool rx_enabled() const { return (command_ & kRxEnable) != 0; }
    uint8_t command() const { return command_; }
    uint64_t overruns() const { return overruns_; }
    uint8_t mode() const { return mode_; }
    bool expecting_mode() const { return control_ == Control::Mode; }
    bool expecting_sync_character() const {
        return control_ == Control::SyncCharacter || control_ == Control::LastSyncCharacter;
    }

    // The asynchronous character the mode describes.
    bool synchronous() const { return (mode_ & kBaudFactorMask) == 0; }
    int data_bits() const { return 5 + ((mode_ >> kLengthShift) & 3); }
    bool parity() const { return (mode_ & kParityEnable) != 0; }
    // Stop bits in halves: 2, 3 or 4 (the invalid 00 is taken as 1).
    int stop_half_bits() const { return std::max(2, 1 + ((mode_ >> kStopShift) & 3)); }
    // Clock cycles a bit: 1, 16 or 64.
    int baud_factor() const;

private:
    // Tells the pins that changed since the last call.
    void UpdatePins();
    // The shift register takes the held character when it is free.
    void LoadShiftRegister();
    // A character of fewer than 8 bits: the unused high bits read as 0 and
    // are not sent.
    uint8_t DataMask() const { return static_cast<uint8_t>(0xFF >> (8 - data_bits())); }

    // What the next control write is. After an internal reset the mode;
    // a synchronous mode is followed by its one or two sync characters;
    // then commands until the next internal reset (8251A datasheet, the
    // mode and command instruction formats).
    enum class Control { Mode, SyncCharacter, LastSyncCharacter, Command };

    Pins& pins_;
    Control control_ = Control::Command;  // as the foreground's driver left it
    uint8_t mode_ = kMode8N1x16;  // as the foreground's driver left it
    uint8_t command_ = 0x37;
    uint8_t errors_ = 0;
    uint8_t rx_data_ = 0;
    bool rx_ready_ = false;
    bool cts_ = false;  // nothing plugged in: an open input is off
    uint8_t holding_ = 0;
    bool holding_full_ = false;
    bool holding_enabled_ = false;  // TxEN and CTS were on when it was written
    bool shifting_ = false;
    uint64_t overruns_ = 0;
    // The levels the pins were last reported at.
    bool pin_tx_rdy_, pin_rx_rdy_, pin_tx_empty_, pin_rts_, pin_dtr_;
};

}  // namespace pc98
