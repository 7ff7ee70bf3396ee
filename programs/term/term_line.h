// TERM's serial driver: one RS-232C channel of the PC-9801 with a receive
// routine of TERM's own on the channel's vector, a 4 KB ring behind it
// with RTS flow control, polled sending, and the carrier-detect input.
// While BKR receives, BKR's routine stands on the vector in place of this
// one; once it has put this one back, the ring fills again.
#pragma once

#include <cstdint>

#include "platform/rs232c.h"
#include "platform/types.h"

namespace programs {

class TermLine {
public:
    static constexpr uint16_t kRingSize = 4096;

    // Takes the channel over: the vector, the 8251 reset to 8N1 at the
    // speed its clock gives, the receive interrupt on, the transmitter's
    // off, the IRQ unmasked. `entry` is the far address of a handler that
    // calls ReceiveInterrupt().
    void Take(int channel, platform::FarPtr entry);
    // Gives back the vector, the receive interrupt and the IRQ's mask.
    void GiveBack();

    // The handler's work: one received byte into the ring.
    void ReceiveInterrupt();

    bool TakeByte(uint8_t& byte);
    bool HasBytes() const { return count_ != 0; }
    void Discard();
    // Busy-waits for the transmitter, as a comms program's driver does; a
    // transmitter that never becomes ready costs the byte, not the session.
    void SendByte(uint8_t byte);
    bool CarrierPresent();
    // DTR off: the modem hangs up.
    void HangUp();

    // Whether the channel's vector holds this routine now.
    bool OwnsVector() const;
    // After a download: this routine on the vector again (if the other
    // program did not put it back), RTS on and the errors reset.
    void Resume();

private:
    void WriteCommand(uint8_t value);
    void WriteIrqControl(uint8_t value);
    uint8_t ReadStatus();
    void SetVector(platform::FarPtr at);

    platform::Rs232cChannel ports_{};
    platform::FarPtr entry_;
    platform::FarPtr saved_vector_;
    bool irq_was_masked_ = false;
    uint8_t ring_[kRingSize] = {};
    uint16_t head_ = 0;   // next slot written
    uint16_t tail_ = 0;   // next slot read
    uint16_t count_ = 0;
    bool flow_held_ = false;
};

}  // namespace programs
