#include "programs/term/term_line.h"

#include "platform/cpu.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "resident/1_image/machine_ports.h"
#include "resident/3_line/serial.h"

namespace programs {

namespace {

// RTS goes off while more than this much waits in the ring, and on again
// once less than kReleaseBelow does.
constexpr uint16_t kHoldAbove = 3 * TermLine::kRingSize / 4;
constexpr uint16_t kReleaseBelow = TermLine::kRingSize / 4;
// The normal command without DTR.
constexpr uint8_t kCommandDtrOff = bkr::kCommandNormal & ~0x02;
// About a second of polling at the port's cost: far longer than any line
// speed needs to take one byte.
constexpr long kSendPolls = 600'000;

}  // namespace

void TermLine::WriteCommand(uint8_t value) {
    platform::IoDelay();
    platform::OutPort(ports_.command, value);
}

void TermLine::WriteIrqControl(uint8_t value) {
    platform::IoDelay();
    platform::OutPort(ports_.irq_control, value);
}

uint8_t TermLine::ReadStatus() {
    platform::IoDelay();
    return platform::InPort(ports_.command);
}

void TermLine::SetVector(platform::FarPtr at) {
    const auto offset = static_cast<uint16_t>(ports_.vector * 4);
    platform::PokeWord(0, offset, at.offset);
    platform::PokeWord(0, static_cast<uint16_t>(offset + 2), at.segment);
}

bool TermLine::OwnsVector() const {
    const auto offset = static_cast<uint16_t>(ports_.vector * 4);
    return platform::PeekWord(0, offset) == entry_.offset &&
           platform::PeekWord(0, static_cast<uint16_t>(offset + 2)) == entry_.segment;
}

void TermLine::Take(int channel, platform::FarPtr entry) {
    ports_ = platform::kRs232cChannels[channel >= 0 && channel <= 2 ? channel : 0];
    entry_ = entry;
    head_ = tail_ = count_ = 0;
    flow_held_ = false;

    platform::DisableInterrupts();
    const auto offset = static_cast<uint16_t>(ports_.vector * 4);
    saved_vector_ = {platform::PeekWord(0, offset), platform::PeekWord(0, static_cast<uint16_t>(offset + 2))};
    SetVector(entry_);
    // The datasheet's reset, as BKR's driver makes it: the dummy commands
    // bring the chip to a command whatever it expected, then the internal
    // reset, the mode, the command.
    for (int i = 0; i < bkr::kDummyCommands; ++i) WriteCommand(bkr::kCommandDummy);
    WriteCommand(bkr::kCommandReset);
    WriteCommand(bkr::kModeAsync8N1x16);
    WriteCommand(bkr::kCommandNormal);
    if (!ports_.mask_register) {
        WriteIrqControl(bkr::kTxReadyInterruptOff);
        WriteIrqControl(bkr::kTxEmptyInterruptOff);
        WriteIrqControl(bkr::kReceiveInterruptOn);
    } else {
        WriteIrqControl(bkr::kMaskReceiveOnly);  // an extension board's mask, written whole
    }
    const uint8_t mask = platform::InPort(bkr::kPicMaskPort);
    const auto bit = static_cast<uint8_t>(1u << ports_.irq);
    irq_was_masked_ = (mask & bit) != 0;
    platform::OutPort(bkr::kPicMaskPort, static_cast<uint8_t>(mask & ~bit));
    platform::EnableInterrupts();
}

void TermLine::GiveBack() {
    platform::DisableInterrupts();
    WriteIrqControl(bkr::kReceiveInterruptOff);
    if (irq_was_masked_) {
        const auto bit = static_cast<uint8_t>(1u << ports_.irq);
        platform::OutPort(bkr::kPicMaskPort, static_cast<uint8_t>(platform::InPort(bkr::kPicMaskPort) | bit));
    }
    SetVector(saved_vector_);
    platform::EnableInterrupts();
}

void TermLine::ReceiveInterrupt() {
    if (ReadStatus() & bkr::kStatusErrors) WriteCommand(flow_held_ ? bkr::kCommandFlowHeld : bkr::kCommandNormal);
    platform::IoDelay();
    const uint8_t byte = platform::InPort(ports_.data);
    // A sender that ignores RTS and overfills the ring loses the new byte.
    if (count_ < kRingSize) {
        ring_[head_] = byte;
        head_ = static_cast<uint16_t>((head_ + 1) % kRingSize);
        ++count_;
    }
    if (count_ > kHoldAbove && !flow_held_) {
        flow_held_ = true;
        WriteCommand(bkr::kCommandFlowHeld);
    }
    platform::OutPort(bkr::kPicCommandPort, bkr::kNonSpecificEoi);
}

bool TermLine::TakeByte(uint8_t& byte) {
    platform::DisableInterrupts();
    const bool got = count_ > 0;
    if (got) {
        byte = ring_[tail_];
        tail_ = static_cast<uint16_t>((tail_ + 1) % kRingSize);
        --count_;
        if (flow_held_ && count_ < kReleaseBelow) {
            flow_held_ = false;
            WriteCommand(bkr::kCommandNormal);
        }
    }
    platform::EnableInterrupts();
    return got;
}

void TermLine::Discard() {
    uint8_t b;
    while (TakeByte(b)) {
    }
}

void TermLine::SendByte(uint8_t byte) {
    for (long i = 0; !(ReadStatus() & bkr::kStatusTxReady); ++i) {
        if (i == kSendPolls) return;
    }
    platform::DisableInterrupts();
    platform::IoDelay();
    platform::OutPort(ports_.data, byte);
    platform::EnableInterrupts();
}

bool TermLine::CarrierPresent() {
    platform::IoDelay();
    return (platform::InPort(ports_.signals) & bkr::kSignalCarrierLow) == 0;
}

void TermLine::HangUp() { WriteCommand(kCommandDtrOff); }

void TermLine::Resume() {
    platform::DisableInterrupts();
    if (!OwnsVector()) SetVector(entry_);
    flow_held_ = count_ > kHoldAbove;
    WriteCommand(flow_held_ ? bkr::kCommandFlowHeld : bkr::kCommandNormal);
    WriteIrqControl(bkr::kReceiveInterruptOn);
    platform::EnableInterrupts();
}

}  // namespace programs
