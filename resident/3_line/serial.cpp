#include "resident/3_line/serial.h"

#include "platform/cpu.h"
#include "platform/ports.h"
#include "resident/1_image/machine_ports.h"
#include "resident/1_image/resident_image.h"
#include "resident/1_image/vectors.h"
#include "resident/2_task/scheduler.h"
#include "resident/3_line/status_line.h"

namespace bkr {

namespace {

constexpr uint8_t kPortCReceiveEnable = 0x01;

struct ChannelPorts {
    uint16_t data, command, irq_control, signals;
};

// The selection is made anew at every access: 0Ch is the internal channel,
// 0Dh the first extension channel, anything else the second.
ChannelPorts PortsOf(uint16_t channel_vector) {
    if (channel_vector == 0x0C) return {0x30, 0x32, 0x37, 0x33};
    if (channel_vector == 0x0D) return {0xB1, 0xB3, 0xB0, 0xB0};
    return {0xB9, 0xBB, 0xB2, 0xB2};
}

uint16_t AdvanceRingIndex(uint16_t index) {
    return index >= kRingLastSlot ? kRingFirstSlot : static_cast<uint16_t>(index + 1);
}

void RaiseRtsIfReleased(ResidentImage& im) {
    LineState& l = im.Line;
    if (l.FlowHold == 1 && l.RingCount < kReleaseThreshold) {
        platform::DisableInterrupts();
        l.FlowHold = 0;
        WriteCommand(im, kCommandNormal);
        platform::EnableInterrupts();
    }
}

}  // namespace

void WriteCommand(ResidentImage& im, uint8_t value) {
    platform::IoDelay();
    platform::OutPort(PortsOf(im.Kernel.ChannelVector).command, value);
}

void WriteData(ResidentImage& im, uint8_t value) {
    platform::IoDelay();
    platform::OutPort(PortsOf(im.Kernel.ChannelVector).data, value);
}

void WriteIrqControl(ResidentImage& im, uint8_t value) {
    platform::IoDelay();
    platform::OutPort(PortsOf(im.Kernel.ChannelVector).irq_control, value);
}

uint8_t ReadStatus(ResidentImage& im) {
    platform::IoDelay();
    return platform::InPort(PortsOf(im.Kernel.ChannelVector).command);
}

uint8_t ReadData(ResidentImage& im) {
    platform::IoDelay();
    return platform::InPort(PortsOf(im.Kernel.ChannelVector).data);
}

uint8_t ReadSignals(ResidentImage& im) {
    platform::IoDelay();
    return platform::InPort(PortsOf(im.Kernel.ChannelVector).signals);
}

void ReceiveInterrupt(ResidentImage& im, platform::Regs&) {
    LineState& l = im.Line;
    WriteIrqControl(im, kReceiveInterruptOff);
    if ((ReadStatus(im) & kStatusErrors) && l.FlowHold == 0) WriteCommand(im, kCommandNormal);
    if (l.FlowHold == 1) WriteCommand(im, kCommandFlowHeld);
    if (l.RingCount >= static_cast<int16_t>(kRingSlots)) {
        // A sender that ignores RTS has filled the ring: the unread bytes
        // stay, the new one is dropped and the protocol asks for it again.
        ReadData(im);
        ++l.DroppedBytes;
    } else {
        l.RingWriteIndex = AdvanceRingIndex(l.RingWriteIndex);
        im.Kernel.Links.ReceiveBuffer[l.RingWriteIndex] = ReadData(im);
        ++l.RingCount;
        if (l.RingCount > kHoldThreshold) {
            l.FlowHold = 1;
            WriteCommand(im, kCommandFlowHeld);
        }
    }
    WriteIrqControl(im, kReceiveInterruptOn);
    WriteIrqControl(im, kTxReadyInterruptOff);
    WriteIrqControl(im, kTxEmptyInterruptOff);
    platform::OutPort(kPicCommandPort, kNonSpecificEoi);
}

void SendByte(ResidentImage& im, uint8_t byte) {
    // While the flow is held the error flags are left to the interrupt, so
    // that RTS stays off.
    if ((ReadStatus(im) & kStatusErrors) && im.Line.FlowHold == 0) WriteCommand(im, kCommandNormal);
    while (!(ReadStatus(im) & kStatusTxReady)) {
    }
    platform::DisableInterrupts();
    WriteData(im, byte);
    platform::EnableInterrupts();
}

bool DataPending(ResidentImage& im) { return im.Line.RingCount != 0; }

uint8_t TakeByte(ResidentImage& im) {
    LineState& l = im.Line;
    platform::DisableInterrupts();
    l.RingReadIndex = AdvanceRingIndex(l.RingReadIndex);
    --l.RingCount;
    platform::EnableInterrupts();
    return im.Kernel.Links.ReceiveBuffer[l.RingReadIndex];
}

uint16_t ReadByteTimed(ResidentImage& im, uint16_t yields) {
    for (uint16_t i = 0; i < yields; ++i) {
        if (DataPending(im)) {
            const uint8_t b = TakeByte(im);
            RaiseRtsIfReleased(im);
            return b;
        }
        // Once the far end has hung up nothing more can come: the wait
        // ends after one yield instead of the whole time-out.
        if (i > 0 && CarrierLost(im)) break;
        TaskYield(im);
    }
    return kTimeout;
}

uint16_t ReadByte(ResidentImage& im) { return ReadByteTimed(im, kReadYields); }
uint16_t ReadByteShort(ResidentImage& im) { return ReadByteTimed(im, kReadShortYields); }
uint16_t ReadByteLong(ResidentImage& im) { return ReadByteTimed(im, kReadLongYields); }

void PurgeLine(ResidentImage& im) {
    LineState& l = im.Line;
    for (int pass = 0; pass < 3; ++pass) {
        if (DataPending(im)) {
            platform::DisableInterrupts();
            l.RingWriteIndex = kRingResetIndex;
            l.RingReadIndex = kRingResetIndex;
            l.RingCount = 0;
            if (l.FlowHold == 1) {
                l.FlowHold = 0;
                WriteCommand(im, kCommandNormal);
            }
            platform::EnableInterrupts();
        }
        TaskYield(im);
    }
}

bool CarrierPresent(ResidentImage& im) {
    const bool present = (ReadSignals(im) & kSignalCarrierLow) == 0;
    if (present) im.Line.CarrierSeen = 1;
    return present;
}

bool CarrierLost(ResidentImage& im) { return !CarrierPresent(im) && im.Line.CarrierSeen; }

void WatchCarrier(ResidentImage& im) {
    im.Line.CarrierSeen = 0;
    CarrierPresent(im);
}

bool AbortRequested(ResidentImage& im) { return im.Kernel.AbortFlag != 0; }

void OpenLine(ResidentImage& im) {
    const uint8_t vector = static_cast<uint8_t>(im.Kernel.ChannelVector);
    platform::DisableInterrupts();
    TakeOverVector(vector, im.Kernel.Entries.ReceiveInterrupt, im.Line.SavedChannelVector);
    platform::EnableInterrupts();

    ResetStatusLine(im);

    platform::DisableInterrupts();
    platform::OutPort(kPicMaskPort, platform::InPort(kPicMaskPort) & ~kInternalChannelIrqBit);
    WriteCommand(im, kCommandDtrOnly);
    WriteCommand(im, kCommandReset);
    WriteCommand(im, kModeAsync8N1x16);
    WriteCommand(im, kCommandNormal);
    WriteIrqControl(im, kTxReadyInterruptOff);
    WriteIrqControl(im, kTxEmptyInterruptOff);
    platform::OutPort(kPpiPortC, platform::InPort(kPpiPortC) | kPortCReceiveEnable);
    platform::EnableInterrupts();
    WriteCommand(im, kCommandNormal);
}

void CloseLine(ResidentImage& im) {
    platform::DisableInterrupts();
    WriteVector(static_cast<uint8_t>(im.Kernel.ChannelVector), im.Line.SavedChannelVector);
    platform::EnableInterrupts();
}

}  // namespace bkr
