#include "resident/3_line/serial.h"

#include "platform/cpu.h"
#include "platform/ports.h"
#include "platform/rs232c.h"
#include "resident/1_image/download_status.h"
#include "resident/1_image/machine_ports.h"
#include "resident/1_image/vectors.h"
#include "resident/3_line/receive_interrupt.h"
#include "resident/3_line/status_line.h"

namespace bkr {

namespace {

constexpr uint8_t kPortCReceiveEnable = 0x01;

using ChannelPorts = platform::Rs232cChannel;

// The selection is made anew at every access.
ChannelPorts PortsOf(uint16_t channel_vector) { return platform::kRs232cChannels[ChannelIndex(channel_vector)]; }

void RaiseRtsIfReleased(const LineEngine& e) {
    LineState& l = e.Line;
    if (l.FlowHold == 1 && l.RingCount < kReleaseThreshold) {
        platform::DisableInterrupts();
        l.FlowHold = 0;
        WriteCommand(e, kCommandNormal);
        platform::EnableInterrupts();
    }
}

}  // namespace

void WriteCommand(const LineEngine& e, uint8_t value) { DelayedOut(PortsOf(e.Kernel.ChannelVector).command, value); }
void WriteData(const LineEngine& e, uint8_t value) { DelayedOut(PortsOf(e.Kernel.ChannelVector).data, value); }
void WriteIrqControl(const LineEngine& e, uint8_t value) {
    DelayedOut(PortsOf(e.Kernel.ChannelVector).irq_control, value);
}
uint8_t ReadStatus(const LineEngine& e) { return DelayedIn(PortsOf(e.Kernel.ChannelVector).command); }
uint8_t ReadData(const LineEngine& e) { return DelayedIn(PortsOf(e.Kernel.ChannelVector).data); }
uint8_t ReadSignals(const LineEngine& e) { return DelayedIn(PortsOf(e.Kernel.ChannelVector).signals); }

namespace {

// Looks at the status while CTS is on: the transmitter takes the next byte
// within two character times, far fewer looks than these at any speed.
constexpr uint16_t kTransmitterLooks = 0xFFFF;

bool ClearToSend(const LineEngine& e) { return (ReadSignals(e) & kSignalClearToSendLow) == 0; }

// The 8251 starts a character only while CTS is on, and its TxRDY status
// bit tells only that the holding register is free (8251A datasheet): with
// CTS off the byte written last stays there, and the wait yields until CTS
// comes back or it gives up.
bool WaitForTransmitter(const LineEngine& e) {
    uint16_t looks = 0;
    uint16_t yields = 0;
    for (;;) {
        if (ReadStatus(e) & kStatusTxReady) return true;
        if (SendBlocked(e)) return false;
        if (ClearToSend(e) && ++looks < kTransmitterLooks) continue;
        EndReason why = EndReason::SendBlocked;
        if (AbortRequested(e)) {
            why = EndReason::Aborted;
        } else if (CarrierLost(e)) {
            why = EndReason::CarrierLost;
        } else if (yields < kReadYields) {
            TaskYield(e.Task);
            ++yields;
            looks = 0;
            continue;
        }
        e.Line.SendBlocked = 1;
        NoteEndReason(e.Status, why);
        return false;
    }
}

}  // namespace

void SendByte(const LineEngine& e, uint8_t byte) {
    // While the flow is held the error flags are left to the interrupt, so
    // that RTS stays off.
    if ((ReadStatus(e) & kStatusErrors) && e.Line.FlowHold == 0) WriteCommand(e, kCommandNormal);
    if (!WaitForTransmitter(e)) return;
    platform::DisableInterrupts();
    WriteData(e, byte);
    platform::EnableInterrupts();
}

bool SendBlocked(const LineEngine& e) { return e.Line.SendBlocked != 0; }

bool DataPending(const LineEngine& e) { return e.Line.RingCount != 0; }

uint8_t TakeByte(const LineEngine& e) {
    LineState& l = e.Line;
    platform::DisableInterrupts();
    l.RingReadIndex = AdvanceRingIndex(l.RingReadIndex);
    --l.RingCount;
    platform::EnableInterrupts();
    return e.Kernel.Links.ReceiveBuffer[l.RingReadIndex];
}

namespace {

uint8_t TakeAndRelease(const LineEngine& e) {
    const uint8_t b = TakeByte(e);
    RaiseRtsIfReleased(e);
    return b;
}

[[gnu::noinline]] uint16_t WaitForByte(const LineEngine& e, uint16_t yields) {
    for (uint16_t i = 0; i < yields; ++i) {
        if (DataPending(e)) return TakeAndRelease(e);
        // Once the far end has hung up, or the line takes none of BKR's
        // answers, nothing more is to come: the wait ends after one yield
        // instead of the whole time-out.
        if (i > 0 && (CarrierLost(e) || SendBlocked(e))) break;
        TaskYield(e.Task);
    }
    return kTimeout;
}

}  // namespace

uint16_t ReadByteTimed(const LineEngine& e, uint16_t yields) {
    // While data flow, the byte is mostly there already: that read needs
    // none of the wait's registers.
    if (yields != 0 && DataPending(e)) return TakeAndRelease(e);
    return WaitForByte(e, yields);
}

uint16_t ReadByte(const LineEngine& e) { return ReadByteTimed(e, kReadYields); }
uint16_t ReadByteShort(const LineEngine& e) { return ReadByteTimed(e, kReadShortYields); }
uint16_t ReadByteLong(const LineEngine& e) { return ReadByteTimed(e, kReadLongYields); }

void PurgeLine(const LineEngine& e) {
    LineState& l = e.Line;
    for (int pass = 0; pass < 3; ++pass) {
        if (DataPending(e)) {
            platform::DisableInterrupts();
            l.RingWriteIndex = kRingResetIndex;
            l.RingReadIndex = kRingResetIndex;
            l.RingCount = 0;
            if (l.FlowHold == 1) {
                l.FlowHold = 0;
                WriteCommand(e, kCommandNormal);
            }
            platform::EnableInterrupts();
        }
        TaskYield(e.Task);
    }
}

bool CarrierPresent(const LineEngine& e) {
    const bool present = (ReadSignals(e) & kSignalCarrierLow) == 0;
    if (present) e.Line.CarrierSeen = 1;
    return present;
}

bool CarrierLost(const LineEngine& e) { return !CarrierPresent(e) && e.Line.CarrierSeen; }

void WatchCarrier(const LineEngine& e) {
    e.Line.CarrierSeen = 0;
    CarrierPresent(e);
}

bool AbortRequested(const LineEngine& e) { return e.Kernel.AbortFlag != 0; }

void OpenLine(const LineEngine& e) {
    const uint8_t vector = static_cast<uint8_t>(e.Kernel.ChannelVector);
    platform::DisableInterrupts();
    TakeOverVector(vector, e.Kernel.Entries.ReceiveInterrupt, e.Line.SavedChannelVector);
    platform::EnableInterrupts();

    ResetStatusLine(e.Line);
    e.Line.SendBlocked = 0;

    platform::DisableInterrupts();
    platform::OutPort(kPicMaskPort, platform::InPort(kPicMaskPort) & ~kInternalChannelIrqBit);
    for (int i = 0; i < kDummyCommands; ++i) WriteCommand(e, kCommandDummy);
    WriteCommand(e, kCommandReset);
    WriteCommand(e, kModeAsync8N1x16);
    WriteCommand(e, kCommandNormal);
    if (PortsOf(e.Kernel.ChannelVector).mask_register) {
        WriteIrqControl(e, kMaskReceiveOnly);
    } else {
        WriteIrqControl(e, kTxReadyInterruptOff);
        WriteIrqControl(e, kTxEmptyInterruptOff);
    }
    platform::OutPort(kPpiPortC, platform::InPort(kPpiPortC) | kPortCReceiveEnable);
    platform::EnableInterrupts();
    WriteCommand(e, kCommandNormal);
}

void CloseLine(const LineEngine& e) {
    platform::DisableInterrupts();
    WriteVector(static_cast<uint8_t>(e.Kernel.ChannelVector), e.Line.SavedChannelVector);
    platform::EnableInterrupts();
}

}  // namespace bkr
