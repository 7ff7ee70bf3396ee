// The serial driver's receive interrupt: one byte into the LineRing per
// interrupt, with the fixed, short sequence of port accesses the channel
// needs. Inline, so that the entry's work compiles into one function per
// channel with its ports as constants, chosen once the channel is.
#pragma once

#include <cstdint>

#include "platform/ports.h"
#include "platform/rs232c.h"
#include "resident/1_image/kernel_state.h"
#include "resident/1_image/line_state.h"
#include "resident/1_image/machine_ports.h"
#include "resident/3_line/serial.h"

namespace bkr {

// A port access of the driver: the I/O recovery delay, then the access.
inline void DelayedOut(uint16_t port, uint8_t value) {
    platform::IoDelay();
    platform::OutPort(port, value);
}

inline uint8_t DelayedIn(uint16_t port) {
    platform::IoDelay();
    return platform::InPort(port);
}

inline uint16_t AdvanceRingIndex(uint16_t index) {
    return index >= kRingLastSlot ? kRingFirstSlot : static_cast<uint16_t>(index + 1);
}

// The receive interrupt of channel `kChannel` (an index into
// kRs232cChannels).
template <int kChannel>
[[gnu::always_inline]] inline void ReceiveOn(LineState& l, const KernelState& k) {
    constexpr platform::Rs232cChannel port = platform::kRs232cChannels[kChannel];
    DelayedOut(port.irq_control, port.mask_register ? kMaskAllOff : kReceiveInterruptOff);
    if ((DelayedIn(port.command) & kStatusErrors) && l.FlowHold == 0) DelayedOut(port.command, kCommandNormal);
    if (l.FlowHold == 1) DelayedOut(port.command, kCommandFlowHeld);
    if (l.RingCount >= static_cast<int16_t>(kRingSlots)) {
        // A sender that ignores RTS has filled the ring: the unread bytes
        // stay, the new one is dropped and the protocol asks for it again.
        DelayedIn(port.data);
        ++l.DroppedBytes;
    } else {
        const uint16_t slot = AdvanceRingIndex(l.RingWriteIndex);
        l.RingWriteIndex = slot;
        k.Links.ReceiveBuffer[slot] = DelayedIn(port.data);
        if (++l.RingCount > kHoldThreshold) {
            l.FlowHold = 1;
            DelayedOut(port.command, kCommandFlowHeld);
        }
    }
    // The receive interrupt on again and the transmitter's off. The
    // internal channel's enables are bits of the system 8255, set and reset
    // one at a time; an extension board's mask register takes them all in
    // one byte.
    if constexpr (port.mask_register) {
        DelayedOut(port.irq_control, kMaskReceiveOnly);
    } else {
        DelayedOut(port.irq_control, kReceiveInterruptOn);
        DelayedOut(port.irq_control, kTxReadyInterruptOff);
        DelayedOut(port.irq_control, kTxEmptyInterruptOff);
    }
    platform::OutPort(kPicCommandPort, kNonSpecificEoi);
}

// Which of kRs232cChannels a channel vector names: the internal channel's
// (0Ch), the first extension channel's (0Dh), anything else the second.
constexpr int ChannelIndex(uint16_t channel_vector) {
    for (int i = 0; i < 2; ++i)
        if (channel_vector == platform::kRs232cChannels[i].vector) return i;
    return 2;
}

}  // namespace bkr
