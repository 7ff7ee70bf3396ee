#include "pc98/bios.h"

#include <optional>

#include "pc98/keyboard/keyboard_bios.h"
#include "pc98/machine.h"
#include "pc98/x86/kept_registers.h"
#include "platform/rs232c.h"

namespace pc98 {

namespace {

constexpr uint16_t kOffIret = 0x0000;
constexpr uint16_t kOffKeyboard = 0x0100;
constexpr uint16_t kOffCrtKeyboard = 0x0300;
constexpr uint16_t kOffDisk = 0x0400;
constexpr uint16_t kOffSerial = 0x0500;
constexpr uint16_t kOffEndOfInterrupt = 0x0600;

void Iret(void*, platform::Regs&) {}

// INT 18h: the keyboard functions (keyboard_bios.h); of the CRT
// functions none is asked for here. Like the CRT BIOS's functions the call
// leaves the vertical-sync interrupt unarmed.
void CrtKeyboardBios(void* p, platform::Regs& r) {
    auto& m = *static_cast<Machine*>(p);
    KeyboardFunction(m, r);
    m.vsync().Disarm();
}

// INT 1Bh: the disk BIOS works on its caller's stack, which holds the
// caller's registers meanwhile, and waits for the disk with interrupts
// enabled.
void DiskBios(void* p, platform::Regs& r) {
    auto& m = *static_cast<Machine*>(p);
    std::optional<x86::KeptRegisters> kept;
    if (m.native().x86_caller()) {
        kept.emplace(m.x86(), m.memory(), r);
        m.x86().UseStack(kept->at());
    }
    m.dos().PerformDiskTransfer(r);
    if (kept) kept->Check("the disk BIOS", "it waits for the disk");
}

// INT 0Ch, 0Dh, 0Bh: the receive routine that owns a channel while no
// download does (the BIOS's for the internal channel, a board's driver for
// the others): it takes the byte and ends the interrupt.
template <int Channel>
void SerialReceive(void* p, platform::Regs&) {
    auto& m = *static_cast<Machine*>(p);
    m.InPort(platform::kRs232cChannels[Channel].data);
    m.OutPort(Pic8259::kPortA0, Pic8259::kNonSpecificEoi);
}

// The other hardware vectors, the vertical sync's (INT 0Ah) among them:
// nothing but a non-specific end of interrupt. NP2kai's BIOS points INT 0Ah
// to the same routine as its unused IRQ vectors (romimage/BIOS/BIOSFD80.ASM,
// its table at 40h; EOI.X86 sends 20h to the master 8259), so a program
// that calls the BIOS's INT 0Ah first finds its interrupt already ended.
void EndOfInterrupt(void* p, platform::Regs&) {
    static_cast<Machine*>(p)->OutPort(Pic8259::kPortA0, Pic8259::kNonSpecificEoi);
}

}  // namespace

void InstallBios(Machine& m) {
    NativeEntries& entries = m.entries();
    Memory& mem = m.memory();
    const platform::FarPtr iret = entries.Define(kBiosSegment, kOffIret, &Iret, &m);
    for (int v = 0; v < 256; ++v) mem.SetVector(static_cast<uint8_t>(v), iret);
    const platform::FarPtr eoi = entries.Define(kBiosSegment, kOffEndOfInterrupt, &EndOfInterrupt, &m);
    for (uint8_t v : {0x08, 0x0A, 0x0E, 0x0F}) mem.SetVector(v, eoi);
    using platform::kRs232cChannels;
    mem.SetVector(kRs232cChannels[0].vector, entries.Define(kBiosSegment, kOffSerial, &SerialReceive<0>, &m));
    mem.SetVector(kRs232cChannels[1].vector, entries.Define(kBiosSegment, kOffSerial + 0x10, &SerialReceive<1>, &m));
    mem.SetVector(kRs232cChannels[2].vector, entries.Define(kBiosSegment, kOffSerial + 0x20, &SerialReceive<2>, &m));
    mem.SetVector(0x09, entries.Define(kBiosSegment, kOffKeyboard, &KeyboardInterrupt, &m));
    mem.SetVector(0x18, entries.Define(kBiosSegment, kOffCrtKeyboard, &CrtKeyboardBios, &m));
    mem.SetVector(0x1B, entries.Define(kBiosSegment, kOffDisk, &DiskBios, &m));
    ResetKeyboardData(mem);
}

}  // namespace pc98
