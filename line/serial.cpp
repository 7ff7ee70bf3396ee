#include "line/serial.h"

#include "kernel/machine_ports.h"
#include "kernel/resident_image.h"
#include "kernel/scheduler.h"
#include "kernel/vectors.h"
#include "line/status_line.h"
#include "platform/cpu.h"
#include "platform/ports.h"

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

// A port access of the driver: the I/O recovery delay, then the access.
void Out(uint16_t port, uint8_t value) {
    platform::IoDelay();
    platform::OutPort(port, value);
}

uint8_t In(uint16_t port) {
    platform::IoDelay();
    return platform::InPort(port);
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

void WriteCommand(ResidentImage& im, uint8_t value) { Out(PortsOf(im.Kernel.ChannelVector).command, value); }
void WriteData(ResidentImage& im, uint8_t value) { Out(PortsOf(im.Kernel.ChannelVector).data, value); }
void WriteIrqControl(ResidentImage& im, uint8_t value) { Out(PortsOf(im.Kernel.ChannelVector).irq_control, value); }
uint8_t ReadStatus(ResidentImage& im) { return In(PortsOf(im.Kernel.ChannelVector).command); }
uint8_t ReadData(ResidentImage& im) { return In(PortsOf(im.Kernel.ChannelVector).data); }
uint8_t ReadSignals(ResidentImage& im) { return In(PortsOf(im.Kernel.ChannelVector).signals); }

void ReceiveInterrupt(ResidentImage& im, platform::Regs&) {
    LineState& l = im.Line;
    // ChannelVector does not change while BKR is resident: one selection
    // serves the whole interrupt.
    const ChannelPorts port = PortsOf(im.Kernel.ChannelVector);
    Out(port.irq_control, kReceiveInterruptOff);
    if ((In(port.command) & kStatusErrors) && l.FlowHold == 0) Out(port.command, kCommandNormal);
    if (l.FlowHold == 1) Out(port.command, kCommandFlowHeld);
    if (l.RingCount >= static_cast<int16_t>(kRingSlots)) {
        // A sender that ignores RTS has filled the ring: the unread bytes
        // stay, the new one is dropped and the protocol asks for it again.
        In(port.data);
        ++l.DroppedBytes;
    } else {
        l.RingWriteIndex = AdvanceRingIndex(l.RingWriteIndex);
        im.Kernel.Links.ReceiveBuffer[l.RingWriteIndex] = In(port.data);
        ++l.RingCount;
        if (l.RingCount > kHoldThreshold) {
            l.FlowHold = 1;
            Out(port.command, kCommandFlowHeld);
        }
    }
    Out(port.irq_control, kReceiveInterruptOn);
    Out(port.irq_control, kTxReadyInterruptOff);
    Out(port.irq_control, kTxEmptyInterruptOff);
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

bool CarrierPresent(ResidentImage& im) { return (ReadSignals(im) & kSignalCarrierLow) == 0; }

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
