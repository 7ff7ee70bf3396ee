// The 8251A USART, asynchronous mode only, as far as the RS-232C channels
// of the PC-9801 use it: one receive buffer, a transmit holding register in
// front of the shift register, mode/command sequencing and the status bits.
#pragma once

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

    // Told about every change of an output or of the buffer state.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void UsartChanged() = 0;
    };

    explicit Usart8251(Listener& listener);

    // Port side.
    uint8_t ReadData();
    void WriteData(uint8_t value);
    uint8_t ReadStatus() const;
    void WriteControl(uint8_t value);

    // Line side.
    void Receive(uint8_t byte);                    // a character has been assembled
    void ReceiveWithFramingError(uint8_t byte);    // ... with a bad stop bit
    bool StartTransmit(uint8_t& byte);             // loads the shift register if it can
    void TransmitDone();                           // the shift register has emptied

    bool rx_ready() const { return rx_ready_; }
    bool tx_ready() const { return !holding_full_; }
    bool tx_empty() const { return !holding_full_ && !shifting_; }
    bool rts() const { return (command_ & kRts) != 0; }
    bool dtr() const { return (command_ & kDtr) != 0; }
    bool tx_enabled() const { return (command_ & kTxEnable) != 0; }
    bool rx_enabled() const { return (command_ & kRxEnable) != 0; }
    uint8_t command() const { return command_; }
    uint64_t overruns() const { return overruns_; }
    uint8_t mode() const { return mode_; }
    bool expecting_mode() const { return expect_mode_; }

private:
    Listener& listener_;
    bool expect_mode_ = false;
    uint8_t mode_ = 0x4E;      // as the foreground's driver left it
    uint8_t command_ = 0x37;
    uint8_t errors_ = 0;
    uint8_t rx_data_ = 0;
    bool rx_ready_ = false;
    uint8_t holding_ = 0;
    bool holding_full_ = false;
    bool shifting_ = false;
    uint64_t overruns_ = 0;
};

}  // namespace pc98
